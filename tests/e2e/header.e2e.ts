import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';
import { motionEnded } from './support/canvas';
import { pressWhenStill } from './support/motion';

const slugs = ['canvas', 'image', 'video', 'director', 'ecommerce', 'prompts', 'assets', 'config'];

// Where an item is, and whether a press at its centre lands on it (nothing drawn over it).
const probe = `const [css] = args;
  const el = document.querySelector(css);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  const visible = r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  const hit = visible ? document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) : null;
  return { visible, onTop: !!hit && (hit === el || el.contains(hit)), left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: innerWidth, height: innerHeight };`;

interface Probe {
  visible: boolean;
  onTop: boolean;
  left: number;
  right: number;
  top: number;
  bottom: number;
  width: number;
  height: number;
}

describe('the app header in the real window', () => {
  let app: AppDriver;
  const where = (css: string) => app.session.evalAsync<Probe | null>(probe, [css]);
  const path = () => app.session.execute<string>('return location.pathname');
  const hover = async (css: string) => {
    const id = await app.session.findElement(css);
    await app.session.performActions([
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, x: 0, y: 0, origin: { 'element-6066-11e4-a52e-4f735466cecf': id } }] },
    ]);
  };
  const shownTooltip = () =>
    app.session.execute<{ text: string; left: number; right: number; top: number; bottom: number } | null>(
      // A tooltip not yet aligned waits far off screen.
      `const tips = [...document.querySelectorAll('.ant-tooltip')].filter((t) => {
         const r = t.getBoundingClientRect();
         return !t.classList.contains('ant-tooltip-hidden') && r.width > 0 && r.right > -500;
       });
       const t = tips[tips.length - 1];
       if (!t) return null;
       const r = t.querySelector('.ant-tooltip-inner').getBoundingClientRect();
       return { text: t.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom };`,
    );
  // The page restores the session first: wait for the header itself after every load.
  const home = async () => {
    await app.open('/');
    await app.session.waitFor(async () => (await where('[data-testid="header-actions"]'))?.visible, { what: 'the header' });
  };
  /** The home page at 1280 px in the dark theme. */
  const darkHome = async () => {
    await app.session.setWindowRect({ width: 1280, height: 800 });
    await home();
    if (!(await app.session.execute<boolean>('return document.documentElement.classList.contains("dark")'))) {
      await app.session.click(await app.session.findElement('header [data-testid="header-actions"] span.inline-flex > button'));
    }
    await app.session.waitFor(() => app.session.execute<boolean>('return document.documentElement.classList.contains("dark")'), { what: 'the dark theme' });
  };
  const moveAway = () =>
    app.session.performActions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', duration: 0, x: 600, y: 500 }] }]);

  beforeAll(async () => {
    app = await AppDriver.launch({ home: makeProfile('header'), signedIn: true });
  });
  afterAll(async () => {
    await app?.close();
  });

  it.each([
    ['zh-CN', 960],
    ['zh-CN', 1280],
    ['zh-CN', 1600],
    ['en-US', 960],
    ['en-US', 1280],
    ['en-US', 1600],
  ])('in %s at %i px every navigation item can be pressed', async (language, width) => {
    await app.session.execute('localStorage.setItem("endless-board:locale", arguments[0]);', [language]);
    await app.session.setWindowRect({ width, height: 800 });
    await home();
    await app.session.waitFor(async () => (await app.session.execute<number>('return innerWidth')) === width, { what: `a ${width} px page` });
    await app.session.waitFor(() => app.session.execute<boolean>('return document.documentElement.lang === arguments[0]', [language]), { what: language });
    await motionEnded(app);
    await app.screenshot(`header-${language}-${width}`);
    for (const slug of slugs) {
      const menu = await where('[data-testid="menu-button"]');
      const actions = await where('[data-testid="header-actions"]');
      const inline = await where(`[data-testid="header-nav"] a[href="/${slug}"]`);
      if (inline?.visible) {
        // Beside the buttons, never under them, and nothing drawn over it.
        expect(menu?.visible).toBe(false);
        expect(inline.right).toBeLessThanOrEqual(actions!.left);
        expect(inline.onTop).toBe(true);
        await app.session.click(await app.session.findElement(`[data-testid="header-nav"] a[href="/${slug}"]`));
      } else {
        expect(menu?.visible && menu.onTop).toBe(true);
        await app.session.click(await app.session.findElement('[data-testid="menu-button"]'));
        await app.session.waitFor(async () => (await where(`[data-testid="mobile-nav"] a[href="/${slug}"]`))?.onTop, { what: `${slug} in the drawer` });
        // The drawer slides in: press once it has settled.
        await pressWhenStill(app, `[data-testid="mobile-nav"] a[href="/${slug}"]`);
        await app.session.waitFor(async () => !(await where('[data-testid="mobile-nav"]'))?.visible, { what: 'the drawer to close' });
      }
      await app.session.waitFor(async () => (await path()) === `/${slug}`, { what: `the ${slug} page` });
      // Back without a reload: the page keeps its session and the header its measure.
      await app.session.execute('history.back()');
      await app.session.waitFor(async () => (await path()) === '/' && (await where('[data-testid="header-actions"]'))?.visible, { what: 'the home page again' });
    }
  }, 240_000);

  it('keeps tooltips inside the window, closes the theme tooltip on the switch, and closes the menu tooltip with the drawer', async () => {
    await app.session.execute('localStorage.setItem("endless-board:locale", "en-US");');
    await app.session.setWindowRect({ width: 960, height: 800 });
    await home();
    await app.session.waitFor(async () => (await app.session.execute<number>('return innerWidth')) === 960, { what: 'a 960 px page' });
    const width = 960;

    await hover('header button[aria-label="Check for updates"], header button[aria-label="检查更新"]');
    const update = (await app.session.waitFor(shownTooltip, { what: "the update tooltip" }))!;
    await app.screenshot('header-tooltip-update');
    expect(update.left).toBeGreaterThanOrEqual(0);
    expect(update.right).toBeLessThanOrEqual(width);
    await moveAway();
    // On a loaded machine its leave motion can outlast the next steps: it must be gone first.
    await app.session.waitFor(async () => (await shownTooltip()) === null, { what: 'the update tooltip to close' });

    const themeButton = 'header [data-testid="header-actions"] span.inline-flex > button';
    const before = await app.session.execute<boolean>('return document.documentElement.classList.contains("dark")');
    await hover(themeButton);
    const first = (await app.session.waitFor(shownTooltip, { what: "the theme tooltip" }))!;
    await app.session.click(await app.session.findElement(themeButton));
    await app.session.waitFor(async () => (await app.session.execute<boolean>('return document.documentElement.classList.contains("dark")')) !== before, { what: 'the theme switch' });
    const label = await app.session.execute<string>(`return document.querySelector(arguments[0]).getAttribute('aria-label')`, [themeButton]);
    // The click closes the tooltip; it does not come back by itself over the new theme.
    await app.session.waitFor(async () => (await shownTooltip()) === null, { what: 'the theme tooltip to close on the switch' });
    // The first reveal takes the pointer for 400 ms; a click before it ends lands on no element.
    await app.session.waitFor(async () => (await where(themeButton))?.onTop, { what: 'the first reveal to end' });
    expect(await shownTooltip()).toBeNull();
    // Pointed at again, it names the other theme.
    await moveAway();
    await hover(themeButton);
    const after = (await app.session.waitFor(shownTooltip, { what: 'the theme tooltip again' }))!;
    expect(after.text).toBe(label);
    expect(after.text).not.toBe(first.text);
    await app.screenshot('header-tooltip-theme');
    await app.session.click(await app.session.findElement(themeButton));
    // Leaving during the switch-back's reveal (a view transition, over which no element takes the
    // pointer) still closes the tooltip once the reveal is over.
    await moveAway();
    await app.session.waitFor(async () => (await where('[data-testid="menu-button"]'))?.onTop && !(await shownTooltip()), { what: 'the reveal to end and the theme tooltip to close' });
    await hover('[data-testid="menu-button"]');
    await app.session.waitFor(shownTooltip, { what: 'the menu tooltip' });
    await app.session.click(await app.session.findElement('[data-testid="menu-button"]'));
    await app.session.waitFor(async () => (await where('[data-testid="mobile-nav"]'))?.visible, { what: 'the drawer' });
    // Its leave motion may take a while on a busy machine; it must end closed.
    await app.session.waitFor(async () => !(await shownTooltip()), { what: 'the menu tooltip to close with the drawer' });
    await app.screenshot('header-drawer');
  }, 120_000);

  it('gives the dark theme’s header tooltips readable contrast, and shows one tooltip at a time', async () => {
    await darkHome();
    await moveAway();
    await app.session.waitFor(async () => (await shownTooltip()) === null, { what: 'no tooltip' });
    await hover('header [data-testid="header-actions"] a[href]');
    await app.session.waitFor(shownTooltip, { what: 'the docs tooltip' });
    // Measured and shown once its opening motion has ended.
    await app.session.waitFor(
      () => app.session.execute<boolean>(`return [...document.querySelectorAll('.ant-tooltip:not(.ant-tooltip-hidden)')].some((t) => !/-(enter|appear)/.test(t.className) && getComputedStyle(t).opacity === '1');`),
      { what: 'the docs tooltip to settle' },
    );
    const [bg, fg] = await app.session.execute<number[][]>(
      `const tips = [...document.querySelectorAll('.ant-tooltip:not(.ant-tooltip-hidden) .ant-tooltip-inner')];
       const inner = tips[tips.length - 1];
       const c = document.createElement('canvas'); c.width = c.height = 1;
       const ctx = c.getContext('2d', { willReadFrequently: true });
       const rgb = (colour) => { ctx.clearRect(0, 0, 1, 1); ctx.fillStyle = '#000'; ctx.fillStyle = colour; ctx.fillRect(0, 0, 1, 1); return [...ctx.getImageData(0, 0, 1, 1).data]; };
       return [rgb(getComputedStyle(inner).backgroundColor), rgb(getComputedStyle(inner).color)];`,
    );
    await app.screenshot('header-dark-tooltip');
    const lum = ([r, g, b]: number[]) => {
      const lin = (v: number) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const [hi, lo] = [lum(bg), lum(fg)].sort((a, b) => b - a);
    expect((hi + 0.05) / (lo + 0.05)).toBeGreaterThanOrEqual(4.5);
    // Straight on to the next button: the first tooltip gives way.
    await hover('header [data-testid="header-actions"] span.inline-flex > button');
    await app.session.waitFor(async () => {
      const shown = await app.session.execute<number>(
        `return [...document.querySelectorAll('.ant-tooltip')].filter((t) => !t.classList.contains('ant-tooltip-hidden') && t.getBoundingClientRect().right > -500).length;`,
      );
      return shown === 1;
    }, { what: 'one tooltip only' });
  });

  it('draws the dark theme’s primary button in the primary colours, with readable contrast', async () => {
    await darkHome();
    await app.session.waitFor(() => app.session.execute<boolean>('return !document.querySelector("[data-testid=hero-new-canvas]").disabled'), { what: 'the projects to load' });
    await moveAway();
    // The button's hover colour fades out before its colours are read.
    await motionEnded(app);
    await app.screenshot('header-dark-primary');
    // Colours as painted: a 1 x 1 canvas turns any colour syntax into sRGB bytes.
    const [bg, fg, primary, primaryText] = await app.session.execute<number[][]>(
      `const b = document.querySelector('[data-testid=hero-new-canvas]');
       const c = document.createElement('canvas'); c.width = c.height = 1;
       const ctx = c.getContext('2d', { willReadFrequently: true });
       const rgb = (colour) => { ctx.clearRect(0, 0, 1, 1); ctx.fillStyle = '#000'; ctx.fillStyle = colour; ctx.fillRect(0, 0, 1, 1); return [...ctx.getImageData(0, 0, 1, 1).data]; };
       const probe = document.createElement('div'); document.body.appendChild(probe);
       const resolve = (v) => { probe.style.color = 'var(' + v + ')'; return getComputedStyle(probe).color; };
       const out = [rgb(getComputedStyle(b).backgroundColor), rgb(getComputedStyle(b).color), rgb(resolve('--primary')), rgb(resolve('--primary-foreground'))];
       probe.remove();
       return out;`,
    );
    expect(bg).toEqual(primary);
    expect(fg).toEqual(primaryText);
    const lum = ([r, g, b]: number[]) => {
      const lin = (v: number) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const [hi, lo] = [lum(bg), lum(fg)].sort((a, b) => b - a);
    expect((hi + 0.05) / (lo + 0.05)).toBeGreaterThanOrEqual(7);
    expect(bg[3]).toBe(255);
  });
});
