// Keeps the rules of a style sheet that can apply to a given piece of markup, so a page can
// inline just what its first screen needs.
import { JSDOM } from 'jsdom';
import postcss, { type AtRule } from 'postcss';

// States and pseudo-elements are dropped before matching: the rule for a hovered or focused
// element applies to markup that has the element.
const statePseudo =
  /::?(?:hover|active|focus|focus-visible|focus-within|visited|link|checked|disabled|enabled|read-only|placeholder-shown|autofill|before|after|placeholder|selection|first-line|first-letter|marker|-webkit-[\w-]+|-moz-[\w-]+|-ms-[\w-]+)(?![\w-])/g;

export function criticalCss(css: string, markup: string): string {
  const { document } = new JSDOM(`<!doctype html><html><body>${markup}</body></html>`).window;
  const applies = (selector: string) => {
    // Without its exclusions a selector matches more, never less: kept when in doubt.
    const bare = selector.replace(/:not\([^()]*\)/g, '').replace(statePseudo, '').trim();
    if (!bare || /[>+~]$/.test(bare)) return true;
    try {
      return document.querySelector(bare) !== null;
    } catch {
      // A selector the matcher cannot read is kept rather than guessed at.
      return true;
    }
  };
  const root = postcss.parse(css);
  root.walkRules((rule) => {
    if (rule.parent?.type === 'atrule' && /keyframes$/i.test((rule.parent as AtRule).name)) return;
    const kept = rule.selectors.filter(applies);
    if (kept.length) rule.selectors = kept;
    else rule.remove();
  });
  root.walkAtRules((at) => {
    if (at.nodes && at.nodes.length === 0) at.remove();
  });
  return root.toString();
}
