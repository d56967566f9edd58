// Presses that land where an element is drawn. Dialogs, drawers and drop-downs zoom, fade or
// slide in, and the driver aims at an element's layout box, where the element is drawn only once
// the motion has ended. A confirmation pressed while it still grew from its opener took the
// press on the dialog's wrapper around it, which a confirmation ignores: it stayed open, over
// the page.
import type { AppDriver } from '../app';

// The element is there, neither it nor anything around it is in motion, its box held for two
// frames, and nothing lies over its middle (a dialog still closing, say). Answers "" when it
// stands still, or what it waits for.
const stillScript = `
const [css] = args;
const el = document.querySelector(css);
if (!el) return 'no element';
const motionClass = /-(appear|enter|leave)(-|$)/;
for (let n = el; n; n = n.parentElement) {
  const c = [...n.classList].find((c) => motionClass.test(c));
  if (c) return 'motion class ' + c;
}
const moving = document.getAnimations().find((a) => {
  const target = a.effect && a.effect.target;
  return a.playState === 'running' && target instanceof Element && target.contains(el) && Number.isFinite(a.effect.getComputedTiming().endTime);
});
if (moving) return 'an animation on ' + moving.effect.target.tagName + '.' + [...moving.effect.target.classList].join('.');
// As the driver's press would, brings it into view first; nothing happens when it is.
el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
const box = () => { const r = el.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round).join(','); };
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
const before = box();
await frame();
await frame();
if (!el.isConnected) return 'removed meanwhile';
if (box() !== before) return 'box moved from ' + before + ' to ' + box();
const r = el.getBoundingClientRect();
if (!(r.width > 0 && r.height > 0)) return 'an empty box ' + before;
const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
if (top && (top === el || el.contains(top))) return '';
const name = (n) => n ? n.tagName.toLowerCase() + (n.className && typeof n.className === 'string' ? '.' + n.className.trim().split(/\\s+/).slice(0, 3).join('.') : '') : 'nothing';
return 'covered at ' + before + ' by ' + name(top) + ' in ' + name(top && top.parentElement);
`;

/** Waits until the element stands still where it is drawn; a timeout says what it waited for. */
export async function whenStill(app: AppDriver, css: string, timeoutMs = 20_000) {
  let why = '';
  await app.session
    .waitFor(
      async () => {
        why = await app.session.evalAsync<string>(stillScript, [css]);
        return why === '' || undefined;
      },
      { what: `${css} to stand still`, timeoutMs },
    )
    .catch((error: Error) => {
      throw new Error(`${error.message} (last seen: ${why})`);
    });
}

/** One real press on the element once it stands still. */
export async function pressWhenStill(app: AppDriver, css: string, timeoutMs?: number) {
  await whenStill(app, css, timeoutMs);
  await app.session.click(await app.session.findElement(css));
}
