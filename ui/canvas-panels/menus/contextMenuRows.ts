// The context menu's rows for a target and the actions the page offers, in their fixed order.
export type VideoFrameKind = 'first' | 'last' | 'current';

export type ContextMenuRow = { kind: 'capture'; frame: VideoFrameKind; labelKey: string } | { kind: 'separator' } | { kind: 'duplicate' } | { kind: 'delete' };

export interface ContextMenuOffer {
  type: 'node' | 'connection';
  /** The page says so for a video node with content; the rows also need the action. */
  canCaptureVideoFrame: boolean;
  hasCapture: boolean;
  hasDuplicate: boolean;
}

const frames: ReadonlyArray<[VideoFrameKind, string]> = [
  ['first', 'canvas.videoFrames.first'],
  ['last', 'canvas.videoFrames.last'],
  ['current', 'canvas.videoFrames.current'],
];

export function contextMenuRows(o: ContextMenuOffer): ContextMenuRow[] {
  const rows: ContextMenuRow[] = [];
  if (o.type === 'node' && o.canCaptureVideoFrame && o.hasCapture) {
    for (const [frame, labelKey] of frames) rows.push({ kind: 'capture', frame, labelKey });
    rows.push({ kind: 'separator' });
  }
  if (o.type === 'node' && o.hasDuplicate) rows.push({ kind: 'duplicate' });
  rows.push({ kind: 'delete' });
  return rows;
}
