// Presses that land where an element is drawn. Dialogs, drawers and drop-downs zoom, fade or
// slide in, and the driver aims at an element's layout box, where the element is drawn only once
// the motion has ended. A confirmation pressed while it still grew from its opener took the
// press on the dialog's wrapper around it, which a confirmation ignores: it stayed open, over
// the page.
import type { AppDriver } from '../app';

// The element is there, neither it nor anything around it is in motion, its box held for two
// frames, and nothing lies over its middle (a dialog still closing, say).
const stillScript = `
const [css] = args;
const el = document.querySelector(css);
if (!el) return false;
const motionClass = /-(appear|enter|leave)(-|$)/;
for (let n = el; n; n = n.parentElement) if ([...n.classList].some((c) => motionClass.test(c))) return false;
const moving = document.getAnimations().some((a) => {
  const target = a.effect && a.effect.target;
  return a.playState === 'running' && target instanceof Element && target.contains(el) && Number.isFinite(a.effect.getComputedTiming().endTime);
});
if (moving) return false;
// As the driver's press would, brings it into view first; nothing happens when it is.
el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
const box = () => { const r = el.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round).join(','); };
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
const before = box();
await frame();
await frame();
if (!el.isConnected || box() !== before) return false;
const r = el.getBoundingClientRect();
const top = r.width > 0 && r.height > 0 && document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
return !!top && (top === el || el.contains(top));
`;

/** Waits until the element stands still where it is drawn. */
export function whenStill(app: AppDriver, css: string, timeoutMs = 20_000) {
  return app.session.waitFor(() => app.session.evalAsync<boolean>(stillScript, [css]), { what: `${css} to stand still`, timeoutMs });
}

/** One real press on the element once it stands still. */
export async function pressWhenStill(app: AppDriver, css: string, timeoutMs?: number) {
  await whenStill(app, css, timeoutMs);
  await app.session.click(await app.session.findElement(css));
}
