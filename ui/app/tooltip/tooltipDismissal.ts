// Which tooltip is open, and when every tooltip closes: one at a time (a new one closes the one
// before), and all on a press or a key anywhere (a click, a dialog opening, a theme or language
// switch made from the keyboard) and whenever the theme or the language changes.
type Close = () => void;

let current: Close | null = null;
let listening = false;

function closeCurrent() {
  const close = current;
  current = null;
  close?.();
}

/** Called from outside on changes that move what tooltips point at (theme, language). */
export const dismissTooltips = closeCurrent;

function listen() {
  if (listening || typeof window === 'undefined') return;
  listening = true;
  window.addEventListener('pointerdown', closeCurrent, true);
  window.addEventListener('keydown', closeCurrent, true);
}

/** A tooltip that opens takes the place of the one open before; the result gives it up. */
export function claimTooltip(close: Close): () => void {
  listen();
  if (current !== close) closeCurrent();
  current = close;
  return () => {
    if (current === close) current = null;
  };
}
