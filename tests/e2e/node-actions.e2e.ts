// Node actions in the real window, by clicking: video frames from the context menu, the
// reverse-prompt pair, a download read back by ImageMagick, My Assets across a restart and the
// batch cards.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { solidPng } from '../server-kit/modules/ai-common';
import { OpenAiService } from '../server-kit/modules/openai';
import { AppDriver, makeProfile } from './app';
import { centreOf, createProject, motionEnded, node, openCanvas, pageState, pictureSettled, rectOf, stillRect, storedAppState, withoutSidePanel, type PageNodeBox } from './support/canvas';
import { noticesSeen, recordNotices } from './support/notices';

type PageNode = PageNodeBox;
interface PageConnection {
  fromNodeId: string;
  toNodeId: string;
}

const nodes = (app: AppDriver) => pageState<PageNode[]>(app, 'api.nodes');
const connections = (app: AppDriver) => pageState<PageConnection[]>(app, 'api.connections');
const toasts = (app: AppDriver) => app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-message-notice')].map((e) => e.textContent);`);

const pointer = (actions: unknown[]) => ({ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions });
const moveTo = (p: { x: number; y: number }) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) });

async function press(app: AppDriver, p: { x: number; y: number }, button = 0) {
  await app.session.performActions([pointer([moveTo(p), { type: 'pause', duration: 50 }, { type: 'pointerDown', button }, { type: 'pointerUp', button }, { type: 'pause', duration: 50 }])]);
}

async function clickCss(app: AppDriver, css: string) {
  await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]), { what: css });
  await press(app, centreOf(await rectOf(app, css)));
}

/** Selects the node with a real click and waits for its toolbar; a busy machine may need the click again. */
async function selectNode(app: AppDriver, id: string) {
  const shown = () => app.session.execute<boolean>(`return !!document.querySelector('[data-node-toolbar="${id}"]');`);
  for (let attempt = 0; attempt < 3 && !(await shown()); attempt += 1) {
    await press(app, centreOf(await rectOf(app, `[data-node-id="${id}"] [data-node-frame]`)));
    await app.session.waitFor(async () => ((await shown()) ? true : undefined), { what: `the toolbar of ${id}`, timeoutMs: 5000 }).catch(() => false);
  }
  if (!(await shown())) throw new Error(`no toolbar for ${id} after three clicks: ${JSON.stringify(await pageState(app, '({ sel: [...api.selectedNodeIds], busy: api.isInteracting, dialog: api.dialog, settings: api.imageSettingsOpen, panel: api.panelNodeId, ref: api.isSelectingReference })'))}`);
  await stillRect(app, `[data-node-toolbar="${id}"]`);
}

async function toolbarClick(app: AppDriver, id: string, tool: string) {
  await selectNode(app, id);
  await clickCss(app, `[data-node-toolbar="${id}"] [data-tool-id="${tool}"]`);
}

/** A right click on the node, which opens its context menu. */
async function openContextMenu(app: AppDriver, id: string) {
  await press(app, centreOf(await rectOf(app, `[data-node-id="${id}"] [data-node-frame]`)), 2);
  await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector("[data-canvas-context-menu=node]");'), { what: 'the context menu' });
}

async function newNodes(app: AppDriver, known: readonly string[], count = 1): Promise<PageNode[]> {
  return app.session.waitFor(async () => {
    const list = (await nodes(app)).filter((n) => !known.includes(n.id));
    return list.length >= count ? list : undefined;
  }, { what: `${count} new node(s)` }) as Promise<PageNode[]>;
}

/** The colour at the centre of a picture the page can load. */
const centrePixel = (app: AppDriver, url: string) =>
  app.session.evalAsync<number[]>(
    `const [url] = args;
     const bitmap = await createImageBitmap(await (await fetch(url)).blob());
     const c = document.createElement('canvas'); c.width = bitmap.width; c.height = bitmap.height;
     const g = c.getContext('2d'); g.drawImage(bitmap, 0, 0);
     return [...g.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data.slice(0, 3), bitmap.width, bitmap.height];`,
    [url],
  );

/** Two seconds per colour: red, then green, then blue, 160 × 90, H.264. */
function threeColourMp4(): Buffer {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-frames-'));
  const out = join(dir, 'colours.mp4');
  const input = (c: string) => ['-f', 'lavfi', '-i', `color=c=${c}:s=160x90:r=10:d=2`];
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...input('red'), ...input('lime'), ...input('blue'), '-filter_complex', '[0][1][2]concat=n=3:v=1', '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-movflags', '+faststart', out]);
  const bytes = readFileSync(out);
  rmSync(dir, { recursive: true, force: true });
  return bytes;
}

const stored = (app: AppDriver, kind: 'image' | 'video', base64: string, type: string) =>
  app.session.evalAsync<{ url: string; storageKey: string; width?: number; height?: number; bytes: number; mimeType: string }>(
    `const [kind, base64, type] = args;
     const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
     const blob = new Blob([bytes], { type });
     const { ImageStore, MediaStore } = window.__velmoraE2E.media;
     return kind === 'image' ? ImageStore.uploadImage(blob) : MediaStore.uploadMedia(blob, 'video');`,
    [kind, base64, type],
  );

const near = (a: number, b: number) => Math.abs(a - b) <= 6;

describe('node actions in the window', () => {
  const home = makeProfile('node-actions');
  let kit: Kit;
  let app: AppDriver;
  const openai = new OpenAiService();
  let picture: Awaited<ReturnType<typeof stored>>;

  beforeAll(async () => {
    kit = await startKit({ origins: 2, modules: [openai] });
    app = await AppDriver.launch({ home, signedIn: { kit } });
    await app.open('/canvas');
    // The screen points below assume the whole width for the canvas.
    await withoutSidePanel(app);
    picture = await stored(app, 'image', solidPng(320, 200, [30, 140, 220]).toString('base64'), 'image/png');
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('makes the reverse-prompt pair from the toolbar, with both tokens, and sends nothing', async () => {
    const id = await createProject(app, {
      title: 'Reverse',
      viewport: { x: 20, y: 60, k: 0.55 },
      nodes: [node({ id: 'img', type: 'image', x: 60, y: 200, width: 320, height: 200, title: 'Sky', metadata: { content: picture.url, storageKey: picture.storageKey, naturalWidth: 320, naturalHeight: 200, status: 'success' } })],
    });
    await openCanvas(app, id);
    const before = kit.requests().length;
    await toolbarClick(app, 'img', 'reversePrompt');
    const made = await newNodes(app, ['img'], 2);
    const text = made.find((n) => n.type === 'text')!;
    const cfg = made.find((n) => n.type === 'config')!;
    expect(text.title).toBe('反推提示词');
    expect(String(text.metadata.content)).toContain('根据参考图反推');
    expect(cfg.title).toBe('反推提示词配置');
    expect(cfg.metadata.generationMode).toBe('text');
    expect(cfg.metadata.composerContent).toBe(`参考图片：@[node:img]\n任务说明：@[node:${text.id}]`);
    expect(text.position.x).toBe(60 + 320 + 96);
    expect(cfg.position.x).toBe(text.position.x + text.width + 96);
    const links = await connections(app);
    expect(links).toEqual(expect.arrayContaining([expect.objectContaining({ fromNodeId: 'img', toNodeId: cfg.id }), expect.objectContaining({ fromNodeId: text.id, toNodeId: cfg.id })]));
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds]')).toEqual([cfg.id]);
    await app.session.execute('window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set()); window.__velmoraE2E.canvasPage.current.openPanel(null);');
    await app.session.waitFor(() => pageState<boolean>(app, 'api.selectedNodeIds.size === 0 && api.panelNodeId === null'), { what: 'no selection, no panel' });
    await motionEnded(app);
    await pictureSettled(app);
    await app.screenshot('node-actions-reverse-pair');
    expect(openai.calls).toHaveLength(0);
    expect(kit.requests().slice(before).filter((r) => /\/(responses|images|chat)/.test(r.path))).toEqual([]);
  });

  it('downloads an image node from the toolbar into the Downloads folder as the PNG it holds', async () => {
    const id = await createProject(app, {
      title: 'Download',
      nodes: [node({ id: 'pic', type: 'image', x: 200, y: 200, width: 320, height: 200, metadata: { content: picture.url, storageKey: picture.storageKey, naturalWidth: 320, naturalHeight: 200, mimeType: 'image/png', status: 'success' } })],
    });
    await openCanvas(app, id);
    await toolbarClick(app, 'pic', 'download');
    const file = join(home, 'Downloads', 'canvas-image-pic.png');
    await app.session.waitFor(async () => (existsSync(file) ? true : undefined), { what: file });
    await app.session.waitFor(async () => ((await toasts(app)).includes(`已下载到 ${join(home, 'Downloads')}`) ? true : undefined), { what: 'the download notice' });
    expect(execFileSync('identify', ['-format', '%m %w %h', file]).toString()).toBe('PNG 320 200');
    const pixel = execFileSync('convert', [file, '-format', '%[pixel:p{160,100}]', 'info:-']).toString();
    expect(pixel).toMatch(/^s?rgba?\(30,140,220/);
  });

  it('sets a batch card as primary and copies another by clicking the cards', async () => {
    const wide = await stored(app, 'image', solidPng(400, 100, [220, 60, 60]).toString('base64'), 'image/png');
    const tall = await stored(app, 'image', solidPng(100, 200, [60, 200, 60]).toString('base64'), 'image/png');
    const item = (iid: string, s: typeof wide, w: number, h: number) => ({ id: iid, status: 'success', content: s.url, storageKey: s.storageKey, naturalWidth: w, naturalHeight: h, bytes: s.bytes, mimeType: 'image/png' });
    const id = await createProject(app, {
      title: 'Batch',
      viewport: { x: 0, y: 0, k: 0.8 },
      nodes: [
        node({
          id: 'b',
          type: 'image',
          x: 100,
          y: 150,
          width: 320,
          height: 200,
          title: 'Three',
          metadata: {
            content: picture.url,
            storageKey: picture.storageKey,
            naturalWidth: 320,
            naturalHeight: 200,
            status: 'success',
            prompt: 'colours',
            primaryImageId: 'i1',
            images: [item('i1', picture, 320, 200), item('i2', wide, 400, 100), item('i3', tall, 100, 200)],
            count: 3,
          },
        }),
      ],
    });
    await openCanvas(app, id);
    await clickCss(app, '[data-node-id="b"] button[aria-label="图片组已收起"]');
    await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector("[data-batch-card=i3]");'), { what: 'the batch cards' });
    await motionEnded(app, 'the batch to spread');
    await clickCss(app, '[data-batch-card="i3"] button[aria-label="设为主图"]');
    const primary = (await app.session.waitFor(async () => {
      const n = (await nodes(app)).find((x) => x.id === 'b');
      return n?.metadata.primaryImageId === 'i3' ? n : undefined;
    }, { what: 'i3 as the primary' })) as PageNode;
    // 100 × 200 inside a 320 square, never enlarged, about the old centre (260, 250).
    expect([primary.width, primary.height]).toEqual([100, 200]);
    expect([primary.position.x + 50, primary.position.y + 100]).toEqual([260, 250]);
    expect(primary.metadata.storageKey).toBe(tall.storageKey);

    await motionEnded(app, 'the cards to take their places');
    await stillRect(app, '[data-batch-card="i2"]');
    await clickCss(app, '[data-batch-card="i2"] button[aria-label="创建副本"]');
    const [copy] = await newNodes(app, ['b']);
    expect(copy.title).toBe('Three');
    expect([copy.width, copy.height]).toEqual([200, 50]);
    expect(copy.position).toEqual({ x: primary.position.x + 2 * primary.width + 96, y: 250 - 25 });
    expect(copy.metadata).toMatchObject({ storageKey: wide.storageKey, prompt: 'colours', status: 'success' });
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds]')).toEqual([copy.id]);
  });

  it('keeps an image saved to My Assets across a restart, by its storage key alone', async () => {
    const id = await createProject(app, {
      title: 'Assets',
      nodes: [node({ id: 'keep', type: 'image', x: 200, y: 200, width: 320, height: 200, metadata: { content: picture.url, storageKey: picture.storageKey, naturalWidth: 320, naturalHeight: 200, mimeType: 'image/png', prompt: 'a calm blue field', status: 'success' } })],
    });
    await openCanvas(app, id);
    await toolbarClick(app, 'keep', 'saveAsset');
    await app.session.waitFor(async () => ((await toasts(app)).includes('已加入我的资产') ? true : undefined), { what: 'the assets notice' });
    const saved = await app.session.execute<Array<{ title: string; data: Record<string, unknown> }>>('return window.__velmoraE2E.media.AssetStore.getState().assets;');
    expect(saved).toHaveLength(1);
    expect(saved[0].data).toMatchObject({ dataUrl: '', storageKey: picture.storageKey, width: 320, height: 200 });
    // The asset store writes each change at once: closed once its record holds the asset.
    await app.session.waitFor(async () => (await storedAppState(app, 'endless-board:asset_store'))?.includes(picture.storageKey) ?? false, { what: 'the asset written' });
    await app.close();

    app = await AppDriver.launch({ home, signedIn: { kit } });
    await app.open('/canvas');
    const back = await app.session.evalAsync<Array<{ title: string; coverUrl: string; data: { dataUrl: string; storageKey: string } }>>(
      `const store = window.__velmoraE2E.media.AssetStore;
       await new Promise((r) => { if (store.getState().hydrated) return r(); const off = store.subscribe((s) => { if (s.hydrated) { off(); r(); } }); });
       return store.getState().assets;`,
    );
    expect(back).toHaveLength(1);
    expect(back[0].title).toBe('a calm blue field');
    expect(back[0].data.storageKey).toBe(picture.storageKey);
    const shown = await app.session.evalAsync<string>(`return window.__velmoraE2E.media.ImageStore.resolveImageUrl(args[0], '');`, [picture.storageKey]);
    expect((await centrePixel(app, shown)).slice(0, 5)).toEqual([30, 140, 220, 320, 200]);
  });

  // Last: after the driver's right click the web view holds the right button as pressed, so a
  // later left release reads as a chorded move and never ends a node press.
  it('captures the first, current and last frames of an MP4 from the context menu, stepping below the node in the way', async () => {
    const mp4 = threeColourMp4();
    const video = await stored(app, 'video', mp4.toString('base64'), 'video/mp4');
    const id = await createProject(app, {
      title: 'Frames',
      viewport: { x: 0, y: 40, k: 0.6 },
      nodes: [
        node({ id: 'vid', type: 'video', x: 100, y: 150, width: 420, height: 236, title: 'Clip', metadata: { content: video.url, storageKey: video.storageKey, mimeType: 'video/mp4', status: 'success' } }),
        node({ id: 'wall', type: 'text', x: 616, y: 150, width: 340, height: 240, metadata: { content: 'in the way', status: 'idle' } }),
      ],
    });
    await openCanvas(app, id);
    // The player shows the middle, green part: "current" reads from there.
    const showAt = (time: number) =>
      app.session.evalAsync(
        `const v = document.querySelector('video[data-canvas-video="vid"]');
         const state = () => JSON.stringify({ connected: v.isConnected, readyState: v.readyState, networkState: v.networkState, seeking: v.seeking, paused: v.paused, time: v.currentTime, src: v.currentSrc.slice(0, 60), error: v.error && v.error.code });
         const seen = [];
         // A seek that a new load cuts short ends with "emptied" and no "seeked": seek again.
         // Each wait is bounded here, so a stuck player says how it stood instead of timing out.
         for (let tries = 0; tries < 3; tries += 1) {
           if (v.readyState < 1) await new Promise((r) => { v.addEventListener('loadedmetadata', r, { once: true }); setTimeout(r, 8000); });
           v.pause();
           const outcome = await new Promise((r) => {
             const done = (e) => { v.removeEventListener('seeked', done); v.removeEventListener('emptied', done); r(e.type); };
             v.addEventListener('seeked', done);
             v.addEventListener('emptied', done);
             setTimeout(() => done({ type: 'nothing in 8 s' }), 8000);
             v.currentTime = args[0];
           });
           if (outcome === 'seeked') return v.currentTime;
           seen.push(outcome + ' ' + state());
         }
         throw new Error('the player did not seek to ' + args[0] + ': ' + seen.join('; '));`,
        [time],
      );
    await showAt(3);

    await openContextMenu(app, 'vid');
    const rows = await app.session.execute<string[]>('return [...document.querySelectorAll("[data-canvas-context-menu] [role=menuitem]")].map((e) => e.textContent);');
    expect(rows).toEqual(['截取首帧', '截取尾帧', '截取当前帧', '复制', '删除']);
    await app.screenshot('node-actions-video-menu');

    // Each notice is noted as it shows: the frame checks below can outlast its three seconds.
    await recordNotices(app);
    const known = ['vid', 'wall'];
    const frames: PageNode[] = [];
    for (const which of ['first', 'current', 'last']) {
      if (which !== 'first') await openContextMenu(app, 'vid');
      // The web view's player takes the right click as play: hold it on the green part again.
      if (which === 'current') await showAt(3);
      await clickCss(app, `[data-canvas-context-menu] [data-context-menu-row="capture-${which}"]`);
      const [made] = await newNodes(app, [...known, ...frames.map((f) => f.id)]);
      frames.push(made);
    }
    expect(await app.session.execute('return document.querySelector("[data-canvas-context-menu]")')).toBeNull();
    expect(frames.map((f) => f.title)).toEqual(['Clip 首帧', 'Clip 当前帧', 'Clip 尾帧']);
    // 160 × 90 is never enlarged; the first frame would overlap the text node, so it steps below it,
    // and each later frame below the one before.
    const top = 150 + 118 - 45;
    expect(frames.map((f) => [f.position.x, f.position.y, f.width, f.height])).toEqual([
      [616, top + 2 * (90 + 24), 160, 90],
      [616, top + 3 * (90 + 24), 160, 90],
      [616, top + 4 * (90 + 24), 160, 90],
    ]);
    const links = await connections(app);
    for (const f of frames) expect(links).toContainEqual(expect.objectContaining({ fromNodeId: 'vid', toNodeId: f.id }));
    for (const f of frames) expect(String(f.metadata.storageKey)).toMatch(/^image:/);
    const [first, current, last] = await Promise.all(frames.map((f) => centrePixel(app, String(f.metadata.content))));
    const is = (px: number[], rgb: [number, number, number]) => px.slice(0, 3).every((v, i) => near(v, rgb[i]));
    expect(first.slice(3)).toEqual([160, 90]);
    expect(is(first, [255, 0, 0]), `first frame ${first}`).toBe(true);
    expect(is(current, [0, 255, 0]), `current frame ${current}`).toBe(true);
    expect(is(last, [0, 0, 255]), `last frame ${last}`).toBe(true);
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds]')).toEqual([frames[2].id]);
    expect(await noticesSeen(app)).toContain('已生成图片节点');
  });
});
