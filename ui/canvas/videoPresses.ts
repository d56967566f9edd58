// Presses on a video node's player: its controls take theirs, the rest of the picture belongs to
// the canvas like any node's body.
import type React from 'react';

/** Height of the player's control bar, and the radius of its play button in the middle, in the video's own pixels. */
export const videoControlsHeight = 48;
const videoPlayButtonRadius = 40;

/**
 * A press on the player's control bar or its play button belongs to the player; anywhere else on
 * the picture it reaches the node's frame, which drags the node as for every other kind.
 */
function onVideoControls(e: React.MouseEvent<HTMLVideoElement>): boolean {
  const el = e.currentTarget;
  const r = el.getBoundingClientRect();
  const scale = el.offsetHeight > 0 ? r.height / el.offsetHeight : 1;
  const fromMiddle = Math.hypot(e.clientX - (r.left + r.width / 2), e.clientY - (r.top + r.height / 2));
  return r.bottom - e.clientY <= videoControlsHeight * scale || fromMiddle <= videoPlayButtonRadius * scale;
}

export function stopOnVideoControls(e: React.PointerEvent<HTMLVideoElement>) {
  if (onVideoControls(e)) e.stopPropagation();
}

/** The player would take a click on its picture as play: on the canvas that click selects or ends a drag. */
export function keepPictureClicks(e: React.MouseEvent<HTMLVideoElement>) {
  if (!onVideoControls(e)) e.stopPropagation();
}
