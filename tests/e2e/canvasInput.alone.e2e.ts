// The canvas's keyboard, clipboards, file picker and file drops in the real window: the X
// clipboard through xclip, drops through the window's drop tracker and through a real drag
// from another program moved by xdotool.
import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { clipboardTargets, clipboardText, serveClipboard } from './support/clipboard';
import { chord, createProject, flushSaves, Keys, nextFrames, node, openCanvas, pageState, sleep, waitForCanvas, withoutSidePanel } from './support/canvas';

interface PageNode {
  id: string;
  type: string;
  title: string;
  position: { x: number; y: number };
  width: number;
  height: number;
  metadata: Record<string, unknown>;
}

const centreOf = (n: PageNode) => ({ x: n.position.x + n.width / 2, y: n.position.y + n.height / 2 });
const near = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.abs(a.x - b.x) < 0.01 && Math.abs(a.y - b.y) < 0.01;

function png(dir: string, name: string, size: string, colour: string): string {
  const file = join(dir, name);
  execFileSync('convert', ['-size', size, `xc:${colour}`, file]);
  return file;
}

describe('canvas input', () => {
  let app: AppDriver;
  let desk: string;
  const serving: ChildProcess[] = [];

  const nodes = () => pageState<PageNode[]>(app, 'api.nodes');
  const waitForNodes = async (count: number, what: string): Promise<PageNode[]> => {
    let list: PageNode[] = [];
    await app.session.waitFor(async () => (list = await nodes()).length === count, { what });
    return list;
  };
  const clipboard = (args: string[], input?: string) => void serving.push(serveClipboard(args, input));
  /** A fresh page: the node clipboard lives as long as the page. */
  const reopen = async (id: string) => {
    await app.session.refresh();
    await app.waitForPage();
    await waitForCanvas(app, id);
  };
  const toasts = () => app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);`);
  const imagesShown = (ids: string[]) =>
    app.session.execute<boolean>(
      `return arguments[0].every((id) => { const img = document.querySelector('[data-node-id="' + id + '"] img'); return !!img && img.complete && img.naturalWidth > 0; });`,
      [ids],
    );

  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
    desk = join(app.home, 'desk');
    mkdirSync(desk, { recursive: true });
    await app.open('/canvas');
    // The screen points below assume the whole width for the canvas.
    await withoutSidePanel(app);
  });

  afterEach(() => {
    for (const p of serving.splice(0)) p.kill();
  });

  afterAll(async () => {
    await app?.close();
  });

  it('copies two connected nodes and pastes them from the view centre, past the nodes standing there, undone in one step', async () => {
    const id = await createProject(app, {
      title: 'Copy paste',
      nodes: [
        node({ id: 'a', type: 'text', x: 100, y: 100, title: 'Alpha', metadata: { content: 'A', status: 'idle' } }),
        node({ id: 'b', type: 'text', x: 600, y: 300, title: 'Beta', metadata: { content: 'B', status: 'idle' } }),
      ],
      connections: [{ id: 'ab', fromNodeId: 'a', toNodeId: 'b' }],
    });
    await openCanvas(app, id);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set(['a', 'b']));`);
    // The page's view of the selection follows its next render; Ctrl+C copies what it holds then.
    await app.session.waitFor(async () => ((await pageState<number>(app, 'api.selectedNodeIds.size')) === 2 ? true : undefined), { what: 'the selection' });
    await chord(app, [Keys.Ctrl, 'c']);
    await chord(app, [Keys.Ctrl, 'v']);
    const all = await waitForNodes(4, 'the pasted copies');
    const copies = all.slice(2);
    expect(copies.map((n) => n.title)).toEqual(['Alpha Copy', 'Beta Copy']);
    const centre = await pageState<{ x: number; y: number }>(app, 'api.viewCenterWorld()');
    const box = {
      x: (Math.min(...copies.map((n) => n.position.x)) + Math.max(...copies.map((n) => n.position.x + n.width))) / 2,
      y: (Math.min(...copies.map((n) => n.position.y)) + Math.max(...copies.map((n) => n.position.y + n.height))) / 2,
    };
    // Centred on the view they would cover the originals: they go on down and right, together, until clear.
    expect(box.x - centre.x).toBeGreaterThan(0);
    expect(Math.abs(box.x - centre.x - (box.y - centre.y))).toBeLessThanOrEqual(1);
    const covers = (p: PageNode, o: PageNode) => p.position.x < o.position.x + o.width && p.position.x + p.width > o.position.x && p.position.y < o.position.y + o.height && p.position.y + p.height > o.position.y;
    for (const c of copies) for (const o of all.slice(0, 2)) expect(covers(c, o), `${c.title} covers ${o.title}`).toBe(false);
    expect(copies[1].position.x - copies[0].position.x).toBe(500);
    const connections = await pageState<Array<{ fromNodeId: string; toNodeId: string }>>(app, 'api.connections');
    expect(connections.filter((c) => c.fromNodeId === copies[0].id && c.toNodeId === copies[1].id)).toHaveLength(1);
    expect(connections).toHaveLength(2);
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds]')).toEqual(copies.map((n) => n.id));
    await app.screenshot('canvas-input-paste');
    await app.session.waitFor(() => pageState<boolean>(app, 'api.canUndo'), { what: 'the paste to be recorded' });
    await chord(app, [Keys.Ctrl, 'z']);
    await waitForNodes(2, 'the paste undone');
    expect(await pageState<number>(app, 'api.connections.length')).toBe(1);
  });

  it('leaves Ctrl+C in a field to the field, then pastes clipboard text and a clipboard image as nodes', async () => {
    const id = await createProject(app, {
      title: 'System clipboard',
      nodes: [node({ id: 't', type: 'text', x: 0, y: 0, title: 'Only', metadata: { content: 'x', status: 'idle' } })],
    });
    await openCanvas(app, id);
    await app.session.execute(
      `window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set(['t']));
       const input = document.createElement('input');
       input.id = 'e2e-field';
       input.value = 'hello world';
       input.style.cssText = 'position:fixed;left:300px;top:300px;z-index:9999';
       document.body.append(input);
       input.focus();
       input.setSelectionRange(6, 11);`,
    );
    await chord(app, [Keys.Ctrl, 'c']);
    await app.session.waitFor(async () => clipboardText() === 'world', { what: 'the word on the X clipboard' });
    await app.session.execute(`document.getElementById('e2e-field').remove(); document.activeElement?.blur();`);

    // The node clipboard stayed empty, so Ctrl+V reads the system clipboard: the word.
    await chord(app, [Keys.Ctrl, 'v']);
    const withText = await waitForNodes(2, 'a text node from the clipboard');
    expect(withText[1]).toMatchObject({ type: 'text', title: 'world', metadata: { content: 'world', status: 'success' } });
    await app.session.waitFor(async () => (await toasts()).includes('已从剪切板添加文本'), { what: 'the text notice' });

    clipboard(['-t', 'image/png', '-i', png(desk, 'shot.png', '120x80', 'orange')]);
    await app.session.waitFor(async () => clipboardTargets().includes('image/png'), { what: 'xclip owning the clipboard with the image' });
    await chord(app, [Keys.Ctrl, 'v']);
    const withImage = await waitForNodes(3, 'an image node from the clipboard');
    const image = withImage[2];
    expect(image).toMatchObject({ type: 'image', title: 'clipboard-image.png', width: 120, height: 80 });
    expect(String(image.metadata.storageKey)).toMatch(/^image:/);
    await app.session.waitFor(() => imagesShown([image.id]), { what: 'the pasted image shown' });
    await app.session.waitFor(async () => (await toasts()).includes('已从剪切板添加图片'), { what: 'the image notice' });
    await app.screenshot('canvas-input-clipboard-image');
  });

  it.each([
    ['xclip\'s default target (UTF8_STRING only)', [] as string[], 'from the default target'],
    ['text/plain only', ['-t', 'text/plain'], 'from text/plain'],
  ])('pastes clipboard text offered as %s as a text node', async (_what, target, text) => {
    const id = await createProject(app, { title: `Paste ${text}`, nodes: [] });
    await openCanvas(app, id);
    clipboard(['-i', ...target], text);
    // xclip serves the text once it owns the selection, under the one target asked for.
    await app.session.waitFor(async () => clipboardTargets().includes(target[1] ?? 'UTF8_STRING'), { what: 'xclip owning the clipboard' });
    await app.session.execute(`document.activeElement?.blur();`);
    await chord(app, [Keys.Ctrl, 'v']);
    const [made] = await waitForNodes(1, 'a text node from the clipboard');
    expect(made).toMatchObject({ type: 'text', title: text, metadata: { content: text, status: 'success' } });
    await app.session.waitFor(async () => (await toasts()).includes('已从剪切板添加文本'), { what: 'the text notice' });
  });

  it('places three files dropped on the window from the drop point, each 40 on and past the one before, and warns for a lone text file', async () => {
    const id = await createProject(app, { title: 'Drops', nodes: [] });
    await openCanvas(app, id);
    const files = [png(desk, 'one.png', '64x48', 'red'), png(desk, 'two.png', '48x64', 'green'), png(desk, 'three.png', '50x50', 'blue')];
    const notes = join(desk, 'notes.txt');
    writeFileSync(notes, 'just text');
    const at = { x: 700, y: 420 };
    const drop = (paths: string[]) =>
      app.session.evalAsync<string[]>(
        `const [paths, at] = args;
         const b = window.__VELMORA_BRIDGE__;
         const scale = await b.invoke('plugin:window|scale_factor', { label: 'main' });
         return b.invoke('plugin:test|file_drop', { scale, steps: [{ motion: [at.x, at.y] }, { data: paths }, { motion: [at.x, at.y] }, { drop: [at.x, at.y] }, { flush: true }] });`,
        [paths, at],
      );
    const world = await pageState<{ x: number; y: number }>(app, `api.screenToWorld(${at.x}, ${at.y})`);
    const actions = await drop(files);
    const placed = await waitForNodes(3, 'three dropped images').catch(async (e) => {
      throw new Error(`${e}; drop: ${JSON.stringify(actions)}; toasts: ${JSON.stringify(await toasts())}`);
    });
    expect(placed.map((n) => n.title)).toEqual(['one.png', 'two.png', 'three.png']);
    // The first lands on the drop point; each next starts 40 on, down and right, and goes on until clear of those before.
    expect(near(centreOf(placed[0]), world)).toBe(true);
    for (const [i, n] of placed.entries()) {
      const d = { x: centreOf(n).x - world.x, y: centreOf(n).y - world.y };
      expect(Math.abs(d.x - d.y)).toBeLessThanOrEqual(1);
      expect(d.x).toBeGreaterThanOrEqual(i * 40 - 1);
      for (const o of placed.slice(0, i)) expect(n.position.x >= o.position.x + o.width - 0.5 || n.position.y >= o.position.y + o.height - 0.5, `${n.title} covers ${o.title}`).toBe(true);
    }
    await app.session.waitFor(() => imagesShown(placed.map((n) => n.id)), { what: 'the dropped images shown' });
    await app.screenshot('canvas-input-drop');

    await drop([notes]);
    await app.session.waitFor(async () => (await toasts()).includes('仅支持图片、视频或音频文件'), { what: 'the warning' });
    expect(await nodes()).toHaveLength(3);
  });

  it('takes a real drag of two images from another program as exactly two nodes', async () => {
    const id = await createProject(app, { title: 'Real drag', nodes: [] });
    await openCanvas(app, id);
    const files = [png(desk, 'drag-a.png', '40x40', 'purple'), png(desk, 'drag-b.png', '40x40', 'yellow')];
    const source = spawn('/usr/bin/python3', [join(__dirname, 'support/dragSource.py'), '1470', '900', ...files], { stdio: ['ignore', 'pipe', 'pipe'] });
    serving.push(source);
    await new Promise<void>((resolve, reject) => {
      source.stdout?.on('data', (d) => String(d).includes('ready') && resolve());
      source.once('exit', (code) => reject(new Error(`drag source ended: ${code}`)));
    });
    const origin = await app.session.execute<{ x: number; y: number }>(`return { x: window.screenX, y: window.screenY };`);
    const target = { x: origin.x + 600, y: origin.y + 400 };
    const xdo = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' });
    // Other suites' windows may share the display: ours goes on top, then the source above it.
    const host = spawnSync('pgrep', ['-P', String(app.driver.pid)], { encoding: 'utf8' }).stdout.trim().split('\n')[0];
    for (const w of spawnSync('xdotool', ['search', '--pid', host], { encoding: 'utf8' }).stdout.trim().split('\n').filter(Boolean)) xdo('windowraise', w);
    const sourceWindows = spawnSync('xdotool', ['search', '--name', '^drag source$'], { encoding: 'utf8' }).stdout.trim().split('\n').filter(Boolean);
    for (const w of sourceWindows) xdo('windowraise', w);
    // The display lists its windows top-most first: the source is raised once it is the first.
    await app.session.waitFor(
      async () => {
        const ids = [...spawnSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' }).stdout.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => parseInt(m[1], 16));
        return sourceWindows.map(Number).includes(ids[0] ?? -1);
      },
      { what: 'the drag source on top' },
    );
    // The window's drag events as the page receives them.
    await app.session.evalAsync(
      `const b = window.__VELMORA_BRIDGE__;
       window.__e2eDrag = [];
       for (const name of ['window://drag-enter', 'window://drag-over', 'window://drag-drop', 'window://drag-leave']) {
         const handler = b.transformCallback((e) => window.__e2eDrag.push(e.event));
         const id = await b.invoke('plugin:event|listen', { event: name, target: { kind: 'Window', label: 'main' }, handler });
         window.__VELMORA_EVENTS__.registerListener(name, id, handler);
       }
       return true;`,
    );
    const dragEvents = () => app.session.execute<string[]>('return window.__e2eDrag;');
    const overs = async () => (await dragEvents()).filter((e) => e === 'window://drag-over').length;
    xdo('mousemove', '1530', '940');
    xdo('mousedown', '1');
    // A held drag, moved in steps as a hand moves it (the drag under test).
    for (let i = 1; i < 20; i += 1) {
      xdo('mousemove', String(Math.round(1530 + ((target.x - 1530) * i) / 20)), String(Math.round(940 + ((target.y - 940) * i) / 20)));
      await sleep(30);
    }
    await app.session.waitFor(async () => (await dragEvents()).includes('window://drag-enter'), { what: 'the window to take the drag in' });
    const before = await overs();
    xdo('mousemove', String(target.x), String(target.y));
    // Released once the window has answered the move to the drop point.
    await app.session.waitFor(async () => (await overs()) > before, { what: 'the drag over the drop point' });
    xdo('mouseup', '1');
    const placed = await waitForNodes(2, 'two nodes from the real drag').catch(async (e) => {
      throw new Error(`${e}; toasts: ${JSON.stringify(await toasts())}; nodes: ${JSON.stringify((await nodes()).map((n) => n.title))}; events: ${JSON.stringify(await dragEvents())}`);
    });
    expect(placed.map((n) => n.title).sort()).toEqual(['drag-a.png', 'drag-b.png']);
    // One drop: once both pictures are read and shown, a second drop of the drag would have come.
    await app.session.waitFor(() => imagesShown(placed.map((n) => n.id)), { what: 'the dragged images shown' });
    await nextFrames(app);
    expect((await dragEvents()).filter((e) => e === 'window://drag-drop')).toHaveLength(1);
    expect(await nodes()).toHaveLength(2);
  });

  it('replaces a node\'s media with files chosen through the hidden input, and every placed node shows its media after a reload', async () => {
    const id = await createProject(app, {
      title: 'Upload',
      nodes: [node({ id: 'empty', type: 'image', x: 200, y: 200, title: 'Empty', metadata: { content: '', status: 'error', errorDetails: 'failed before' } })],
    });
    await openCanvas(app, id);
    const files = [png(desk, 'replace.png', '200x100', 'teal'), png(desk, 'extra.png', '30x60', 'pink')];
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.openUploadPicker('empty');`);
    const input = await app.session.findElement('[data-canvas-upload-input]');
    await app.session.sendKeys(input, files.join('\n'));
    let placed: PageNode[] = [];
    await app.session.waitFor(async () => (placed = await nodes()).length === 2 && placed[0].title === 'replace.png', { what: 'the replaced media and the extra node' });
    expect(placed[0]).toMatchObject({ id: 'empty', type: 'image', width: 200, height: 100, position: { x: 200, y: 200 } });
    expect(placed[0].metadata.errorDetails).toBeUndefined();
    const centre = await pageState<{ x: number; y: number }>(app, 'api.viewCenterWorld()');
    expect(placed[1].title).toBe('extra.png');
    expect(near(centreOf(placed[1]), { x: centre.x + 40, y: centre.y + 40 })).toBe(true);
    await app.session.waitFor(() => imagesShown(['empty', placed[1].id]), { what: 'the chosen images shown' });

    // Everything placed above, in this and the earlier projects, comes back from storage: once the
    // store holds this project's media and has committed its write.
    await app.session.waitFor(
      () => app.session.execute<boolean>(`const p = window.__velmoraE2E.canvasStore.getState().projects.find((p) => p.id === arguments[0]); return p.nodes.length === 2 && p.nodes.every((n) => n.metadata.storageKey);`, [id]),
      { what: 'the store to hold the chosen media' },
    );
    await flushSaves(app);
    for (const project of await app.session.execute<Array<{ id: string; nodes: PageNode[] }>>(`return window.__velmoraE2E.canvasStore.getState().projects;`)) {
      const media = project.nodes.filter((n) => n.type === 'image' && n.metadata.storageKey);
      if (media.length === 0) continue;
      await openCanvas(app, project.id);
      await reopen(project.id);
      await app.session.waitFor(() => imagesShown(media.map((n) => n.id)), { what: `the media of ${project.id} after a reload` });
    }
  });
});
