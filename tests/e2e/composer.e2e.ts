// The composer, the prompt panel and the text node's editor in the real window: mentions typed
// and picked by key and by mouse, runs started by clicking, compositions that must not act, the
// text area's menu at a zoomed canvas, and titles with markup shown as text.
import { beforeAll, describe, expect, it } from 'vitest';

import { solidPng } from '../server-kit/modules/ai-common';
import type { AppDriver } from './app';
import { clickAt as clickTo, createProject, motionEnded, nextFrames, node, openCanvas, openTextEditor, pageState, rectOf, typeText, useAccountChannel, type PageNode } from './support/canvas';
import { kitCanvasSuite } from './support/kitCanvasSuite';

const Enter = '\uE007';
const Backspace = '\uE003';
const png = (rgb: [number, number, number]) => `data:image/png;base64,${solidPng(8, 8, rgb).toString('base64')}`;
const composer = '[data-prompt-composer] [contenteditable]';
const panelInput = '[data-prompt-panel] [data-prompt-input]';
const menuRow = '[role="listbox"] [role="option"]';

describe('prompt composer and panel in the window', () => {
  const suite = kitCanvasSuite();
  const { openai } = suite;
  let app: AppDriver;
  let gateway: string;
  beforeAll(() => {
    ({ app, gateway } = suite);
  });

  async function canvasWith(title: string, list: unknown[], connections: unknown[] = [], viewport?: unknown) {
    const id = await createProject(app, { title, nodes: list, connections, viewport });
    await openCanvas(app, id);
    await useAccountChannel(app, gateway);
    return id;
  }

  async function click(css: string) {
    await app.session.waitFor(() => exists(css), { what: css });
    // The middle of the element's part that nothing else covers: a tall panel may reach under
    // the canvas toolbar at the bottom of the window.
    const p = await app.session.execute<{ x: number; y: number }>(
      `const el = document.querySelector(arguments[0]); const r = el.getBoundingClientRect(); const x = r.left + r.width / 2;
       const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
       const free = (y) => { const hit = document.elementFromPoint(x, y); return !!hit && (hit === el || el.contains(hit)); };
       let a = top + 1; while (a < bottom && !free(a)) a += 2;
       let b = a; while (b + 2 < bottom && free(b + 2)) b += 2;
       return { x, y: a < bottom ? (a + b) / 2 : r.top + r.height / 2 };`,
      [css],
    );
    await clickAt(p.x, p.y);
  }
  const clickAt = (x: number, y: number) => clickTo(app, x, y);
  /** Clicks the menu row whose text holds `text`. */
  async function clickRow(text: string) {
    await app.session.waitFor(() => app.session.execute<boolean>(`return [...document.querySelectorAll(arguments[0])].some((r) => r.textContent.includes(arguments[1]));`, [menuRow, text]), {
      what: `menu row ${text}`,
    });
    const r = await app.session.execute<{ x: number; y: number; width: number; height: number }>(
      `const row = [...document.querySelectorAll(arguments[0])].find((r) => r.textContent.includes(arguments[1])).getBoundingClientRect();
       return { x: row.x, y: row.y, width: row.width, height: row.height };`,
      [menuRow, text],
    );
    await clickAt(r.x + r.width / 2, r.y + r.height / 2);
  }
  async function press(...keys: string[]) {
    for (const value of keys) {
      await app.session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
      await nextFrames(app);
    }
  }
  /** Types a piece and lets the editor settle (the menu follows the caret a frame later). */
  async function type(text: string) {
    await typeText(app, text);
    await nextFrames(app);
  }
  /** A composition ending in the Enter that confirms a candidate, as an input method sends it. */
  async function composeEnter(css: string) {
    await app.session.execute(
      `const el = document.querySelector(arguments[0]);
       el.focus();
       el.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true, data: '' }));
       el.dispatchEvent(new CompositionEvent('compositionupdate', { bubbles: true, data: 'ni' }));
       el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', keyCode: 229, which: 229, isComposing: true, bubbles: true, cancelable: true }));
       el.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter', code: 'Enter', keyCode: 229, which: 229, isComposing: true, bubbles: true, cancelable: true }));
       el.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: '' }));
       return true;`,
      [css],
    );
    // What the Enter would do (a run, a pick) is shown by the next frames.
    await nextFrames(app);
  }

  const exists = (css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);
  const textOf = (css: string) => app.session.execute<string>('return document.querySelector(arguments[0])?.textContent ?? "";', [css]);
  const nodes = () => pageState<PageNode[]>(app, 'api.nodes');
  const meta = async (id: string) => (await nodes()).find((n) => n.id === id)?.metadata ?? {};
  const waitMeta = (id: string, key: string, want: unknown) =>
    app.session.waitFor(async () => ((await meta(id))[key] === want ? true : undefined), { what: `${id}.${key} = ${JSON.stringify(want)}`, timeoutMs: 8000 }).catch(async (e) => {
      throw new Error(`${(e as Error).message}; it is ${JSON.stringify((await meta(id))[key])}`);
    });
  const editText = (id: string) => openTextEditor(app, id);
  const openPanel = (id: string) => app.session.execute(`window.__velmoraE2E.canvasPage.current.openPanel(arguments[0]); return true;`, [id]);

  const composeNodes = [
    node({ id: 'img', type: 'image', title: 'poster', x: 40, y: 140, metadata: { status: 'success', content: png([200, 40, 40]) } }),
    node({ id: 'txt', type: 'text', title: 'brush', x: 40, y: 420, metadata: { status: 'success', content: 'watercolour on rough paper', fontSize: 14 } }),
    node({ id: 'cfg', type: 'config', x: 560, y: 140, width: 420, height: 360, metadata: { status: 'idle', generationMode: 'image' } }),
  ];
  const composeLinks = [
    { id: 'c1', fromNodeId: 'img', toNodeId: 'cfg' },
    { id: 'c2', fromNodeId: 'txt', toNodeId: 'cfg' },
  ];

  it('typing and picking in the composer stores node tokens and the run sends the image with the labelled prompt', async () => {
    openai.setImageReply({});
    await canvasWith('compose', composeNodes, composeLinks);
    await click('[data-node-id="cfg"] [data-compose]');
    await click(composer);
    await type('match ');
    await type('@');
    await app.session.waitFor(() => exists(menuRow), { what: 'the mention menu' });
    await press(Enter);
    await press(Enter);
    await type('in the style of @');
    await app.session.waitFor(() => exists(menuRow), { what: 'the second menu' });
    await motionEnded(app, 'the menu to open');
    await app.screenshot('composer-chips-menu');
    // The text node's row is the second; the keys pick it.
    await press('\uE015', Enter);
    await waitMeta('cfg', 'composerContent', 'match @[node:img] \nin the style of @[node:txt] ');
    expect(await app.session.execute<number>(`return document.querySelectorAll(arguments[0] + ' [data-reference-node-id]').length;`, [composer])).toBe(2);

    await click('[data-node-id="cfg"] [data-config-generate]');
    await app.session.waitFor(async () => (openai.callsTo('images.edits').length > 0 ? true : undefined), { what: 'the edits request', timeoutMs: 15000 });
    const form = openai.callsTo('images.edits')[0].form!;
    const prompt = form.parts.find((p) => p.name === 'prompt');
    const images = form.parts.filter((p) => p.kind === 'file');
    expect(images.length).toBe(1);
    // Form fields carry their line breaks as CR LF.
    const sent = prompt && prompt.kind === 'field' ? prompt.value.replace(/\r\n/g, '\n') : '';
    expect(sent).toContain('match 图片1 \nin the style of 【文本1】\n\n【文本1】\nwatercolour on rough paper');
  });

  it('Backspace after a chip removes its space, then the chip', async () => {
    await canvasWith('backspace', composeNodes.map((n) => (n.id === 'cfg' ? { ...n, metadata: { ...n.metadata, composerContent: 'look @[node:img] ' } } : n)), composeLinks);
    await click('[data-node-id="cfg"] [data-compose]');
    await app.session.waitFor(() => exists(`${composer} [data-reference-node-id]`), { what: 'the chip' });
    // The caret after the space that follows the chip, where typing leaves it.
    await app.session.execute(
      `const el = document.querySelector(arguments[0]); el.focus();
       const space = el.querySelector('[data-reference-node-id]').nextSibling;
       getSelection().collapse(space, space.data.replace(/\uFEFF/g, '').length); return true;`,
      [composer],
    );
    await press(Backspace);
    await waitMeta('cfg', 'composerContent', 'look @[node:img]');
    await press(Backspace);
    await waitMeta('cfg', 'composerContent', 'look ');
    expect(await exists(`${composer} [data-reference-node-id]`)).toBe(false);
  });

  it('Enter in a text node panel runs it; a blank submit on a connected node sends the context text', async () => {
    openai.setStream({ deltas: ['a haiku'], delayMs: 5 });
    await canvasWith(
      'panel',
      [
        node({ id: 't', type: 'text', x: 40, y: 140, metadata: { status: 'idle', fontSize: 14 } }),
        node({ id: 'src', type: 'text', title: 'notes', x: 520, y: 140, metadata: { status: 'success', content: 'the sea at dusk', fontSize: 14 } }),
        node({ id: 'sink', type: 'text', x: 960, y: 140, metadata: { status: 'idle', fontSize: 14 } }),
      ],
      [{ id: 'k', fromNodeId: 'src', toNodeId: 'sink' }],
    );
    await openPanel('t');
    await click(panelInput);
    await type('write a haiku');
    await waitMeta('t', 'prompt', 'write a haiku');
    await app.session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: '\uE008' }, { type: 'keyDown', value: Enter }, { type: 'keyUp', value: Enter }, { type: 'keyUp', value: '\uE008' }] }]);
    await type('about the sea');
    await waitMeta('t', 'prompt', 'write a haiku\nabout the sea');
    expect(openai.callsTo('responses').length).toBe(0);
    await press(Enter);
    await app.session.waitFor(async () => (openai.callsTo('responses').length > 0 ? true : undefined), { what: 'the text run', timeoutMs: 15000 });
    expect(JSON.stringify(openai.callsTo('responses')[0].json)).toContain('write a haiku\\nabout the sea');
    await app.session.waitFor(async () => ((await meta('t')).status === 'success' ? true : undefined), { what: 'the run to end', timeoutMs: 15000 });

    openai.calls.length = 0;
    await openPanel('sink');
    await click(panelInput);
    await press(Enter);
    await app.session.waitFor(async () => (openai.callsTo('responses').length > 0 ? true : undefined), { what: 'the blank run', timeoutMs: 15000 });
    const sent = JSON.stringify(openai.callsTo('responses')[0].json);
    expect(sent).toContain('请基于上方历史对话和参考内容继续完成下一步。');
    expect(sent).toContain('the sea at dusk');
  });

  it('a composition neither submits nor picks in the panel, the composer and the text area', async () => {
    await canvasWith('ime', [...composeNodes, node({ id: 'p', type: 'text', x: 1040, y: 140, metadata: { status: 'idle', fontSize: 14 } })], [
      ...composeLinks,
      { id: 'c3', fromNodeId: 'img', toNodeId: 'p' },
    ]);
    // The panel: its menu open after "@", then the candidate's Enter.
    await openPanel('p');
    await click(panelInput);
    await type('x @');
    await app.session.waitFor(() => exists(menuRow), { what: 'the panel menu' });
    await composeEnter(panelInput);
    expect(await exists(`${panelInput} [data-ref-label]`)).toBe(false);
    await press('\uE00C');
    await type(' ok');
    await composeEnter(panelInput);
    expect(openai.calls.length).toBe(0);

    // The composer.
    await click('[data-node-id="cfg"] [data-compose]');
    await click(composer);
    await type('@');
    await app.session.waitFor(() => exists(menuRow), { what: 'the composer menu' });
    await composeEnter(composer);
    expect(await exists(`${composer} [data-reference-node-id]`)).toBe(false);

    // The text node's editor, on a canvas of its own.
    await canvasWith('ime area', [composeNodes[0], node({ id: 'ed', type: 'text', x: 560, y: 140, metadata: { status: 'success', content: 'edit ', fontSize: 14 } })], [
      { id: 'c4', fromNodeId: 'img', toNodeId: 'ed' },
    ]);
    await editText('ed');
    await type('@');
    await app.session.waitFor(() => exists(menuRow), { what: 'the text area menu' });
    await composeEnter('[data-node-id="ed"] textarea');
    // The editor's keys reach the store at once and the page when typing pauses: wait for it.
    await app.session.waitFor(async () => ((await meta('ed')).content === 'edit @' ? true : undefined), { what: 'the typed "@" on the page' });
    expect((await meta('ed')).content).toBe('edit @');
    expect(await exists(menuRow)).toBe(true);
    await press(Enter);
    await app.session.waitFor(async () => (String((await meta('ed')).content).startsWith('edit 图片1') ? true : undefined), { what: 'the key pick' });
  });

  it('at 50 % zoom the text area menu opens at the "@" inside the window margins', async () => {
    await canvasWith(
      'zoom',
      [
        node({ id: 'img', type: 'image', x: 100, y: 300, metadata: { status: 'success', content: png([0, 120, 200]) } }),
        node({ id: 'ed', type: 'text', x: 700, y: 300, width: 600, height: 400, metadata: { status: 'idle', content: '', fontSize: 14 } }),
      ],
      [{ id: 'c', fromNodeId: 'img', toNodeId: 'ed' }],
      { x: 0, y: 0, k: 0.5 },
    );
    expect(await pageState<number>(app, 'api.viewport.k')).toBe(0.5);
    await editText('ed');
    await type('@');
    await app.session.waitFor(() => exists(menuRow), { what: 'the menu' });
    const area = await rectOf(app, '[data-node-id="ed"] textarea');
    const menu = await rectOf(app, '[role="listbox"]');
    const win = await app.session.execute<{ w: number; h: number }>('return { w: innerWidth, h: innerHeight };');
    // The "@" is the first glyph: 16 px of padding scaled by one half.
    const at = { x: area.x + 8, y: area.y + 8 };
    expect(Math.abs(menu.x - at.x)).toBeLessThan(6);
    expect(menu.y).toBeGreaterThan(at.y);
    expect(menu.y - at.y).toBeLessThan(30);
    expect(menu.x).toBeGreaterThanOrEqual(8);
    expect(menu.y).toBeGreaterThanOrEqual(8);
    expect(menu.x + menu.width).toBeLessThanOrEqual(win.w - 8);
    expect(menu.y + menu.height).toBeLessThanOrEqual(win.h - 8);
  });

  it('a metadata edit from elsewhere leaves the panel text; another node shows its own; an empty image takes the chosen shape', async () => {
    await canvasWith('elsewhere', [
      node({ id: 'a', type: 'image', x: 100, y: 140, metadata: { status: 'idle' } }),
      node({ id: 'b', type: 'image', x: 700, y: 140, metadata: { status: 'idle', prompt: 'a quiet harbour' } }),
    ]);
    await openPanel('a');
    await click(panelInput);
    await type('a red fox');
    await waitMeta('a', 'prompt', 'a red fox');
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.patchNodeMetadata('a', { size: '16:9', prompt: 'changed elsewhere' }); return true;`);
    await waitMeta('a', 'size', '16:9');
    await nextFrames(app);
    expect(await textOf(panelInput)).toBe('a red fox');
    const a = (await nodes()).find((n) => n.id === 'a') as PageNode & { width: number; height: number };
    expect(a.width / a.height).toBeCloseTo(16 / 9, 1);
    await openPanel('b');
    await app.session.waitFor(async () => ((await textOf(panelInput)) === 'a quiet harbour' ? true : undefined), { what: 'the other node text' });

    // The panel's picker and settings button, in both themes.
    for (const theme of ['light', 'dark']) {
      await app.session.execute(`window.__velmoraE2E.themeStore.getState().setTheme(arguments[0]); return true;`, [theme]);
      await app.session.waitFor(() => app.session.execute<boolean>('return document.documentElement.classList.contains("dark") === arguments[0];', [theme === 'dark']), { what: `the ${theme} theme` });
      await motionEnded(app, 'the theme colours to settle');
      expect(await exists('[data-prompt-panel] [data-panel-settings] [data-settings-button="image"]')).toBe(true);
      await app.screenshot(`prompt-panel-${theme}`);
    }
  });

  it('a title with markup shows as text in the chip and the menu row', async () => {
    const title = '<b>bold</b><img src=x>';
    await canvasWith(
      'markup',
      composeNodes.map((n) => (n.id === 'img' ? { ...n, title } : n)),
      composeLinks,
    );
    await click('[data-node-id="cfg"] [data-compose]');
    await click(composer);
    await type('@');
    await clickRow('<b>bold</b>');
    await app.session.waitFor(() => exists(`${composer} [data-reference-node-id]`), { what: 'the chip' });
    expect(await app.session.execute<string>(`return document.querySelector(arguments[0]).title;`, [`${composer} [data-reference-node-id] img`])).toBe(title);
    expect(await exists(`${composer} b, ${composer} img[src="x"]`)).toBe(false);
    await type('@');
    await app.session.waitFor(() => exists(menuRow), { what: 'the menu' });
    expect(await app.session.execute<boolean>(`return [...document.querySelectorAll(arguments[0])].some((r) => r.textContent.includes(arguments[1]) && !r.querySelector('b'));`, [menuRow, title])).toBe(true);
  });
});
