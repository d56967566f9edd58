// The canvas side panel and the prompt picker in the real window, signed in through the kit.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { centreOf, createProject, dragBy, gestureUntil, motionEnded, node, openCanvas, pageState, rectOf, stillRect, typeText } from './support/canvas';
import { isWholeZip } from './support/downloads';

const media = 'const m = window.__velmoraE2E.media;';
const whenLoaded = `${media}
  const loaded = (store) => new Promise((r) => { if (store.getState().hydrated) return r(); const off = store.subscribe((s) => { if (s.hydrated) { off(); r(); } }); });
  await loaded(m.AssetStore);
  await loaded(m.CanvasStore);`;


const zipNames = (file: string) =>
  JSON.parse(
    execFileSync('python3', ['-c', 'import json,sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(json.dumps({"bad": z.testzip(), "entries": [[i.filename, bool(i.flag_bits & 0x800)] for i in z.infolist()]}))', file], {
      encoding: 'utf8',
    }),
  ) as { bad: string | null; entries: Array<[string, boolean]> };

describe('the canvas side panel in the real window', () => {
  let app: AppDriver;
  let projectId: string;
  let longListId: string;
  // Every 25th node a group holding the four after it; the rest text and image nodes in turn.
  const longList = (pictures: string[]) =>
    Array.from({ length: 300 }, (_, i) => {
      const group = `g${i - (i % 25)}`;
      if (i % 25 === 0) return node({ id: group, type: 'group', x: 0, y: i * 300, title: `Group ${i}` });
      const member = i % 25 <= 4 ? { groupId: group } : {};
      if (i % 2) return node({ id: `t${i}`, type: 'text', x: 0, y: i * 300, title: `Text ${i}`, metadata: { content: `line ${i}`, ...member } });
      return node({ id: `i${i}`, type: 'image', x: 400, y: i * 300, title: `Image ${i}`, metadata: { content: 'blob:stale', storageKey: pictures[i % 2], status: 'success', ...member } });
    });
  const find = (css: string) => app.session.waitFor(() => app.session.findElement(css).catch(() => undefined), { what: css }) as Promise<string>;
  const click = (css: string) => app.session.waitFor(async () => app.session.click(await find(css)).then(() => true, () => undefined), { what: `a click on ${css}` });
  const untilWithin = (timeoutMs: number, what: string, script: string, args: unknown[] = []) =>
    app.session.waitFor(async () => ((await app.session.execute<boolean>(script, args)) ? true : undefined), { what, timeoutMs });
  const until = (what: string, script: string, args: unknown[] = []) => untilWithin(15_000, what, script, args);
  /** Clicks a switch until `done` holds: clicked again only when the last click showed no effect. */
  const toggle = async (css: string, what: string, done: string) => {
    const holds = () => app.session.execute<boolean>(done);
    if (!(await holds())) await gestureUntil(app, async () => app.session.click(await find(css)), holds, what);
  };
  const setTheme = (theme: string) => app.session.execute(`window.__velmoraE2E.themeStore.getState().setTheme(arguments[0]); return true;`, [theme]);
  const shoot = async (name: string) => {
    for (const theme of ['light', 'dark']) {
      await setTheme(theme);
      await until(`the ${theme} theme`, `return document.documentElement.classList.contains('dark') === arguments[0];`, [theme === 'dark']);
      await motionEnded(app, 'the theme colours to settle');
      await app.screenshot(`${name}-${theme}`);
    }
  };

  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
    const keys = await app.session.evalAsync<string[]>(
      `${whenLoaded}
       const picture = async (colour) => {
         const c = document.createElement('canvas'); c.width = 48; c.height = 32;
         const g = c.getContext('2d'); g.fillStyle = colour; g.fillRect(0, 0, 48, 32);
         return new Promise((r) => c.toBlob(r, 'image/png'));
       };
       return [(await m.ImageStore.uploadImage(await picture('#e11d48'))).storageKey, (await m.ImageStore.uploadImage(await picture('#2563eb'))).storageKey];`,
    );
    projectId = await createProject(app, {
      title: 'Side panel',
      nodes: [
        node({ id: 'cat-a', type: 'image', x: 0, y: 0, title: '猫', metadata: { content: 'blob:stale', storageKey: keys[0], status: 'success' } }),
        node({ id: 'cat-b', type: 'image', x: 400, y: 0, title: '猫', metadata: { content: 'blob:stale', storageKey: keys[1], status: 'success' } }),
        node({ id: 'note', type: 'text', x: 0, y: 320, title: 'Note', metadata: { content: 'A note about cats', status: 'idle' } }),
        node({ id: 'empty', type: 'image', x: 800, y: 0, title: 'Empty image', metadata: { content: '', status: 'idle' } }),
      ],
    });
    longListId = await createProject(app, { title: 'Long list', nodes: longList(keys) });
  });
  afterAll(async () => app?.close());

  it('keeps a dragged panel width across a restart', async () => {
    await openCanvas(app, projectId);
    await until('the panel to open', `const el = document.querySelector('[data-side-panel]'); return !!el && el.getBoundingClientRect().width > 200;`);
    // Opened and standing still: opening wrote no width of its own.
    const handle = centreOf(await stillRect(app, '[data-side-panel-resize]'));
    expect(await app.session.execute<string | null>(`return localStorage.getItem('canvas-side-panel-width');`)).toBeNull();
    await dragBy(app, handle, 80, 0, 8);
    await until('the width to be written', `return localStorage.getItem('canvas-side-panel-width') === '360';`);
    await shoot('side-panel-canvas-tab');

    const home = app.home;
    await app.close();
    app = await AppDriver.launch({ home, signedIn: true });
    await openCanvas(app, projectId);
    await until('the panel at its width', `const el = document.querySelector('[data-side-panel] aside'); return !!el && Math.round(el.getBoundingClientRect().width) === 360;`);
    // The thumbnails of the two image rows are drawn from their stored images.
    await until('the row thumbnails', `return [...document.querySelectorAll('[data-node-row^="cat-"] img')].filter((i) => i.complete && i.naturalWidth > 0).length === 2;`);
  });

  it('exports two ticked image nodes titled 猫 as 猫.png and 猫-1.png with UTF-8 names', async () => {
    const before = new Set(existsSync(join(app.home, 'Downloads')) ? readdirSync(join(app.home, 'Downloads')) : []);
    await toggle('[data-node-list-select]', 'selection mode', `return !!document.querySelector('[data-node-list-export]');`);
    await toggle('[data-node-row="cat-a"]', 'the first tick', `return document.querySelector('[data-node-row="cat-a"]')?.dataset.ticked === 'true';`);
    await toggle('[data-node-row="cat-b"]', 'the second tick', `return document.querySelector('[data-node-row="cat-b"]')?.dataset.ticked === 'true';`);
    await until('two ticks', `return document.querySelectorAll('[data-node-row][data-ticked="true"]').length === 2;`);
    await shoot('side-panel-selection');
    await click('[data-node-list-export]');
    const downloads = join(app.home, 'Downloads');
    const archive = (await app.session.waitFor(
      async () => {
        const fresh = existsSync(downloads) ? readdirSync(downloads).filter((f) => !before.has(f) && f.endsWith('.zip')) : [];
        return fresh.length ? join(downloads, fresh[0]) : undefined;
      },
      { what: 'the archive in Downloads' },
    )) as string;
    expect(archive.endsWith('画布元素-2个.zip')).toBe(true);
    await app.session.waitFor(async () => isWholeZip(archive), { what: 'the whole archive written' });
    const read = zipNames(archive);
    expect(read.bad).toBeNull();
    expect(read.entries).toEqual([
      ['猫.png', true],
      ['猫-1.png', true],
    ]);
    await until('selection mode to end', `return !document.querySelector('[data-node-list-export]');`);
  });

  it('adds a PNG and a PDF chosen in the file input as one asset', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'velmora-side-panel-'));
    const png = join(dir, 'red.png');
    const pdf = join(dir, 'notes.pdf');
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=red:s=32x24', '-frames:v', '1', png]);
    writeFileSync(pdf, '%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n');
    await click('[data-side-panel-tab="assets"]');
    await app.session.sendKeys(await find('input[data-assets-file-input]'), `${png}\n${pdf}`);
    await until('one added asset', `return window.__velmoraE2E.media.AssetStore.getState().assets.length === 1;`);
    const added = await app.session.execute<{ kind: string; title: string; key: string }>(
      `const [a] = window.__velmoraE2E.media.AssetStore.getState().assets; return { kind: a.kind, title: a.title, key: a.data.storageKey };`,
    );
    expect(added).toMatchObject({ kind: 'image', title: 'red.png' });
    expect(added.key).toMatch(/^image:/);
    await until('the notice', `return document.body.textContent.includes('已添加 1 个资产');`);
    await until('the tile', `return !!document.querySelector('[data-asset-tile] img');`);
    expect(await app.session.execute<string>(`return document.querySelector('input[data-assets-file-input]').value;`)).toBe('');
    await motionEnded(app);
    await shoot('side-panel-assets-tab');
  });

  it('the asset picker, mounted on its own, hands back the chosen asset and stays open', async () => {
    await app.session.evalAsync(`await window.__velmoraE2E.pickers.mountAssetPicker();`);
    await until('the picker card', `return !!document.querySelector('[data-asset-picker-card] img');`);
    await motionEnded(app, 'the picker to open');
    await shoot('asset-picker');
    await click('[data-asset-picker-card]');
    const handed = await app.session.execute<Array<{ kind: string; title: string; storageKey: string }>>(`return window.__velmoraE2E.assetPicker.insertions;`);
    expect(handed).toHaveLength(1);
    expect(handed[0]).toMatchObject({ kind: 'image', title: 'red.png' });
    expect(handed[0].storageKey).toMatch(/^image:/);
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-asset-picker]');`)).toBe(true);
    await app.session.execute(`window.__velmoraE2E.assetPicker.close(); return true;`);
  });

  it('inserts a searched prompt as a text node', async () => {
    const first = await app.session.evalAsync<{ title: string; prompt: string }>(
      `const found = await window.__velmoraE2E.promptSources.search({ pageSize: 1 }); return { title: found.items[0].title, prompt: found.items[0].prompt };`,
    );
    await click('[data-side-panel-tab="prompts"]');
    await click('[data-prompts-tab] input');
    await typeText(app, first.title);
    const item = await app.session.waitFor(
      () =>
        app.session.execute<string | undefined>(
          `const rows = [...document.querySelectorAll('[data-prompt-item]')];
           const row = rows.find((r) => r.textContent.includes(arguments[0]));
           return row ? row.getAttribute('data-prompt-item') : undefined;`,
          [first.title],
        ),
      { what: 'the searched prompt' },
    );
    await shoot('side-panel-prompts-tab');
    const count = await pageState<number>(app, 'api.nodes.length');
    await click(`[data-prompt-item="${item}"] [aria-label="插入画布"]`);
    await until('a new node', `return window.__velmoraE2E.canvasPage.current.nodes.length === arguments[0];`, [count + 1]);
    const added = await pageState<{ type: string; content: string; title: string }>(app, '(({ type, title, metadata }) => ({ type, title, content: metadata.content }))(api.nodes.at(-1))');
    expect(added).toEqual({ type: 'text', title: first.title, content: first.prompt });
  });

  // Pages through every built-in prompt and looks at the dialog in both themes: a long case.
  it('fills the prompt panel from the prompt library button', async () => {
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.openPanel('empty'); return true;`);
    await click('[data-prompt-panel] [data-prompt-library-button]');
    await until('the first page of prompts', `return document.querySelectorAll('[data-prompt-library] [data-prompt-card]').length >= 8;`);
    // Every prompt can be reached: the list pages on while its end is in view, with or without a scroll.
    const total = await app.session.evalAsync<number>(`return (await window.__velmoraE2E.promptSources.search({})).total;`);
    // Hundreds of built-in prompts, a page at a time: bounded by a stall, not by the whole walk.
    await app.session.waitForCount(
      () =>
        app.session.execute<number>(
          `const area = document.querySelector('[data-prompt-library] [data-prompt-results]');
           area.scrollTop = area.scrollHeight;
           return document.querySelectorAll('[data-prompt-library] [data-prompt-card]').length;`,
        ),
      total,
      { what: 'every prompt paged in as the end of the list comes into view' },
    ).catch(async (error: Error) => {
      // What the list's queries held when it stopped growing: pages, totals, fetch state, error.
      const queries = await app.session.execute(
        `const end = document.querySelector('[data-prompt-library] [data-prompt-results-end]')?.getBoundingClientRect();
         const area = document.querySelector('[data-prompt-library] [data-prompt-results]')?.getBoundingClientRect();
         return { end: end && Math.round(end.top), areaBottom: area && Math.round(area.bottom), errors: [...document.querySelectorAll('.ant-message-error')].map((e) => e.textContent),
           queries: window.__velmoraE2E.queryClient.getQueryCache().findAll({ queryKey: ['prompts'] }).map((q) => ({ key: q.queryKey, status: q.state.status, fetch: q.state.fetchStatus, error: q.state.error && String(q.state.error),
             observers: q.getObserversCount(), pages: q.state.data?.pages?.map((p) => p.items.length + '/' + p.total).join(' ') })) };`,
      ).catch((e: Error) => e.message);
      await shoot('prompt-library-stalled');
      throw new Error(`${error.message}; ${JSON.stringify(queries)}`);
    });
    expect(await app.session.execute<number>(`return document.querySelectorAll('[data-prompt-library] [data-prompt-card]').length;`)).toBe(total);
    await app.session.execute(`document.querySelector('[data-prompt-library] [data-prompt-results]').scrollTop = 0; return true;`);
    await motionEnded(app);
    await shoot('prompt-library-dialog');
    const chosen = await app.session.execute<string>(`return document.querySelector('[data-prompt-library] [data-prompt-card]').getAttribute('data-prompt-card');`);
    const prompt = await app.session.evalAsync<string>(
      `const found = await window.__velmoraE2E.promptSources.search({ pageSize: 500 }); return found.items.find((p) => p.id === args[0]).prompt;`,
      [chosen],
    );
    await click(`[data-prompt-library] [data-prompt-card="${chosen}"] button`);
    await until('the dialog to close', `return !document.querySelector('[data-prompt-library]') || document.querySelector('[data-prompt-library]').closest('.ant-modal-wrap')?.style.display === 'none';`);
    await until('the node prompt', `return window.__velmoraE2E.canvasPage.current.nodes.find((n) => n.id === 'empty').metadata.prompt === arguments[0];`, [prompt]);
    expect(await app.text('[data-prompt-panel] [data-prompt-input]')).toContain(prompt.slice(0, 20));
    await shoot('prompt-panel-filled');
  }, 180_000);

  it('closes from the store over its animation and opens again', async () => {
    await app.session.execute(`window.__velmoraE2E.sidePanelStore.getState().togglePanel(); return true;`);
    expect(await app.session.execute<string>(`return localStorage.getItem('canvas-side-panel-open');`)).toBe('0');
    await until('the panel to unmount', `return !document.querySelector('[data-side-panel]');`);
    await app.session.execute(`window.__velmoraE2E.sidePanelStore.getState().togglePanel(); return true;`);
    await until('the panel back at its width', `const el = document.querySelector('[data-side-panel]'); return !!el && Math.round(el.getBoundingClientRect().width) === 361;`);
    expect(await app.session.execute<string>(`return document.querySelector('[data-side-panel-tab="canvas"]').getAttribute('aria-selected');`)).toBe('true');
  });

  it('focuses a node with its panel open between the top bar and the bottom bars', async () => {
    await openCanvas(app, projectId);
    await until('the side panel', `const el = document.querySelector('[data-side-panel]'); return !!el && el.dataset.sidePanelState === 'open';`);
    // The image node at the world origin, its panel open, starting at the surface's centre.
    await app.session.execute(`const api = window.__velmoraE2E.canvasPage.current; api.resetView(); api.setSelectedNodeIds(new Set(['cat-a'])); api.openPanel('cat-a'); return true;`);
    const panel = '[data-node-id="cat-a"] [data-node-panel]';
    await until('the open panel', `return !!document.querySelector(arguments[0]);`, [panel]);
    const start = await pageState<{ x: number; y: number }>(app, 'api.viewport');
    await click('[data-node-row="cat-a"]');
    // The flight has ended once the committed view has moved and the panel stands still over two frames.
    await app.session.waitFor(
      () =>
        app.session.evalAsync<boolean>(
          `const [css, start] = args;
           const v = window.__velmoraE2E.canvasPage.current.viewport;
           const at = () => JSON.stringify(document.querySelector(css)?.getBoundingClientRect());
           const before = at();
           await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
           return (v.x !== start.x || v.y !== start.y) && at() === before;`,
          [panel, start],
        ),
      { what: 'the flight to settle' },
    );
    const shown = await rectOf(app, panel);
    const frame = await rectOf(app, '[data-node-id="cat-a"] [data-node-frame]');
    const topBar = await rectOf(app, '[data-canvas-top-bar]');
    const toolbar = await rectOf(app, '[data-canvas-toolbar]');
    const zoom = await rectOf(app, '[data-zoom-controls]');
    expect(frame.y).toBeGreaterThanOrEqual(topBar.y + topBar.height);
    expect((await rectOf(app, '[data-node-toolbar="cat-a"]')).y).toBeGreaterThanOrEqual(topBar.y + topBar.height);
    expect(shown.y + shown.height).toBeLessThanOrEqual(toolbar.y);
    expect(shown.y + shown.height).toBeLessThanOrEqual(zoom.y);
    await shoot('side-panel-focused-node');
  });

  it('a long list mounts the rows in view, each one row high, and keeps the focused row while scrolling', async () => {
    await openCanvas(app, longListId);
    await until('the list of 300 rows', `return document.querySelector('[data-node-list]')?.getAttribute('data-node-list-rows') === '300' && !!document.querySelector('[data-node-row="g0"]');`);
    await motionEnded(app, 'the panel to open');
    const scroller = '[data-node-list-scroll]';
    const mounted = () =>
      app.session.execute<Array<{ id: string; height: number; left: number; top: number }>>(
        `return [...document.querySelectorAll('[data-node-row]')].map((el) => { const r = el.getBoundingClientRect(); return { id: el.dataset.nodeRow, height: r.height, left: r.left, top: r.top }; });`,
      );
    const first = await mounted();
    expect(first.length).toBeGreaterThan(5);
    expect(first.length).toBeLessThan(60);
    // Measured, not assumed: the list places rows at the height they are drawn, members included.
    expect(new Set(first.map((r) => r.height))).toEqual(new Set([52]));
    const at = (id: string) => first.find((r) => r.id === id)!;
    expect(at('t1').left - at('g0').left).toBeGreaterThan(10);
    expect(at('t5').left).toBe(at('g0').left);
    expect(at('t1').top - at('g0').top).toBe(52);
    await until('the thumbnails in view', `return [...document.querySelectorAll('[data-node-row] img')].filter((i) => i.complete && i.naturalWidth > 0).length >= 2;`);
    await shoot('side-panel-long-list');

    // Keys from a focused row: End goes to the last row, scrolling there; ArrowUp one back.
    await app.session.execute(`document.querySelector('[data-node-row="t3"]').focus(); return true;`);
    const press = (key: string) => app.session.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }]);
    const focusedRow = () => app.session.execute<string | null>(`return document.activeElement?.getAttribute('data-node-row') ?? null;`);
    await press('\uE010');
    await until('focus on the last row', `return document.activeElement?.getAttribute('data-node-row') === 't299';`);
    await press('\uE013');
    await until('focus one row up', `return document.activeElement?.getAttribute('data-node-row') === 'i298';`);
    const end = await mounted();
    expect(end.map((r) => r.id)).not.toContain('g0');
    expect(end.length).toBeLessThan(60);
    // Scrolled back to the top by the wheel or the bar: the focused row stays mounted and focused.
    await app.session.execute(`document.querySelector(arguments[0]).scrollTop = 0; return true;`, [scroller]);
    await until('the top rows again', `return !!document.querySelector('[data-node-row="g0"]');`);
    expect(await focusedRow()).toBe('i298');
    await press('\uE015');
    await until('focus on the last row again', `return document.activeElement?.getAttribute('data-node-row') === 't299';`);
    await until('the last row scrolled into view', `const s = document.querySelector(arguments[0]).getBoundingClientRect(); const r = document.activeElement.getBoundingClientRect(); return r.top >= s.top && r.bottom <= s.bottom;`, [scroller]);
  });
});
