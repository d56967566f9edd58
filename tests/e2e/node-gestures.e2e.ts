// Moving, resizing and copying nodes with real input in the real window: a video drags by its
// picture and by its title, one resize is one undo step, the canvas keys work right after a
// toolbar button's click, pastes do not cover what stands at the view centre, and the create
// menu opened near the window's edge stays inside the window.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { centreOf, chord, clickAt, createProject, doubleClickUntil, dragBy, hover, Keys, node, notePointer, openCanvas, pageState, pointerNoted, rectOf, stillRect, withoutSidePanel, type PageNodeBox } from './support/canvas';

const pointer = (actions: unknown[]) => ({ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions });
const at = (x: number, y: number, duration = 0) => ({ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y), duration });

function oneColourMp4(): Buffer {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-clip-'));
  const out = join(dir, 'clip.mp4');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=teal:s=320x180:r=10:d=2', '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-movflags', '+faststart', out]);
  const bytes = readFileSync(out);
  rmSync(dir, { recursive: true, force: true });
  return bytes;
}

const overlaps = (a: PageNodeBox, b: PageNodeBox) =>
  a.position.x < b.position.x + b.width && a.position.x + a.width > b.position.x && a.position.y < b.position.y + b.height && a.position.y + a.height > b.position.y;

describe('node gestures in the real window', () => {
  let app: AppDriver;
  let id: string;

  const nodes = () => pageState<PageNodeBox[]>(app, 'api.nodes');
  const nodeOf = async (nid: string) => (await nodes()).find((n) => n.id === nid)!;

  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
    await app.open('/canvas');
    await withoutSidePanel(app);
    const mp4 = oneColourMp4();
    const video = await app.session.evalAsync<{ url: string; storageKey: string }>(
      `const bytes = Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0));
       return window.__velmoraE2E.media.MediaStore.uploadMedia(new Blob([bytes], { type: 'video/mp4' }), 'video');`,
      [mp4.toString('base64')],
    );
    id = await createProject(app, {
      title: 'Gestures',
      viewport: { x: 0, y: 0, k: 1 },
      nodes: [
        node({ id: 'vid', type: 'video', x: 120, y: 140, width: 420, height: 236, title: 'Clip', metadata: { content: video.url, storageKey: video.storageKey, mimeType: 'video/mp4', status: 'success' } }),
        node({ id: 'txt', type: 'text', x: 700, y: 140, width: 300, height: 200, metadata: { content: 'Resize me', status: 'idle' } }),
      ],
    });
    await openCanvas(app, id);
    await app.session.waitFor(() => app.session.execute<boolean>('const v = document.querySelector("video[data-canvas-video=vid]"); return !!v && v.readyState >= 1;'), { what: 'the video to load' });
  }, 120_000);

  afterAll(async () => {
    await app?.close();
  });

  it('drags a video node by its picture and by its title', async () => {
    const before = await nodeOf('vid');
    const body = await stillRect(app, '[data-node-id="vid"] video');
    await notePointer(app);
    // Clear of the player's control bar and of its play button in the middle.
    await dragBy(app, { x: body.x + body.width / 4, y: body.y + body.height / 3 }, 150, 80);
    await app.session.waitFor(async () => (await nodeOf('vid')).position.x !== before.position.x || undefined, { what: 'the video node to move' }).catch(() => undefined);
    const moved = await nodeOf('vid');
    expect(moved.position, `the page saw: ${(await pointerNoted(app)).join('; ')}`).toEqual({ x: before.position.x + 150, y: before.position.y + 80 });
    expect([moved.width, moved.height]).toEqual([before.width, before.height]);
    // Dragging the picture is no click on the player: it stays paused.
    expect(await app.session.execute<boolean>('return document.querySelector("video[data-canvas-video=vid]").paused;')).toBe(true);
    await app.screenshot('node-gestures-video-dragged');

    // Unselected, the hovered node shows its title and no toolbar over it; the title drags the node too.
    await chord(app, ['\uE00C']);
    await app.session.waitFor(async () => (await pageState<number>(app, 'api.selectedNodeIds.size')) === 0 || undefined, { what: 'the selection to clear' });
    const box = await rectOf(app, '[data-node-id="vid"] [data-node-frame]');
    await hover(app, { x: box.x + box.width / 2, y: box.y + 40 });
    await app.session.waitFor(() => app.session.execute<boolean>('return !!document.querySelector("[data-node-id=vid] [data-node-title]");'), { what: 'the video title' });
    const title = await rectOf(app, '[data-node-id="vid"] [data-node-title]');
    await dragBy(app, { x: title.x + 20, y: title.y + title.height / 2 }, -100, 60);
    await app.session.waitFor(async () => (await nodeOf('vid')).position.x !== moved.position.x || undefined, { what: 'the video node to move by its title' }).catch(() => undefined);
    expect((await nodeOf('vid')).position).toEqual({ x: moved.position.x - 100, y: moved.position.y + 60 });
  });

  it('takes one undo for one resize, however slowly the corner moves', async () => {
    const before = await nodeOf('txt');
    await hover(app, centreOf(await rectOf(app, '[data-node-id="txt"] [data-node-frame]')));
    const corner = centreOf(await rectOf(app, '[data-node-id="txt"] [data-resize-corner="bottom-right"]'));
    // Pauses longer than the history's settle time between the steps of one resize.
    await app.session.performActions([
      pointer([
        at(corner.x, corner.y),
        { type: 'pointerDown', button: 0 },
        at(corner.x + 30, corner.y + 20, 30),
        { type: 'pause', duration: 400 },
        at(corner.x + 60, corner.y + 40, 30),
        { type: 'pause', duration: 400 },
        at(corner.x + 90, corner.y + 60, 30),
        { type: 'pause', duration: 400 },
        at(corner.x + 120, corner.y + 80, 30),
        { type: 'pause', duration: 100 },
        { type: 'pointerUp', button: 0 },
      ]),
    ]);
    const resized = await nodeOf('txt');
    expect(resized.width).toBeGreaterThan(before.width + 100);
    // Ctrl+Z first records what has not settled yet, then takes the resize back whole.
    await chord(app, [Keys.Ctrl, 'z']);
    await app.session.waitFor(async () => (await nodeOf('txt')).width !== resized.width || undefined, { what: 'the undo' });
    const undone = await nodeOf('txt');
    expect([undone.width, undone.height, undone.position]).toEqual([before.width, before.height, before.position]);
  });

  it('copies and pastes with the keys right after a toolbar button was clicked, clear of the nodes at the view centre', async () => {
    const count = (await nodes()).length;
    await clickAt(app, ...(Object.values(centreOf(await rectOf(app, '[data-toolbar-item="tool-text"]'))) as [number, number]));
    await app.session.waitFor(async () => (await nodes()).length === count + 1 || undefined, { what: 'the added text node' });
    const added = (await nodes())[count];
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds]')).toEqual([added.id]);
    // The click left the focus on the toolbar's button.
    expect(await app.session.execute<boolean>('const a = document.activeElement; return !!a && a.tagName === "BUTTON" && !!a.closest("[data-canvas-no-zoom]");')).toBe(true);
    await chord(app, [Keys.Ctrl, 'c']);
    await chord(app, [Keys.Ctrl, 'v']);
    await app.session.waitFor(async () => (await nodes()).length === count + 2 || undefined, { what: 'the pasted node' });
    await chord(app, [Keys.Ctrl, 'v']);
    await app.session.waitFor(async () => (await nodes()).length === count + 3 || undefined, { what: 'the second paste' });
    const all = await nodes();
    const pasted = all.slice(count + 1);
    expect(pasted.map((n) => n.title)).toEqual([`${added.title} Copy`, `${added.title} Copy`]);
    for (const p of pasted) for (const other of all) if (other.id !== p.id) expect(overlaps(p, other), `${p.id} covers ${other.id}`).toBe(false);
    await app.screenshot('node-gestures-pasted-clear');
  });

  it('keeps the create menu opened near the window edge inside the window', async () => {
    const size = await app.session.execute<{ w: number; h: number }>('return { w: window.innerWidth, h: window.innerHeight };');
    // The empty background near the right edge, low in the window but above the toolbar.
    const point = { x: size.w - 24, y: size.h - 140 };
    await doubleClickUntil(app, point, () => app.session.execute<boolean>('return !!document.querySelector("[data-create-node-menu]");'), 'the create menu');
    const menu = await rectOf(app, '[data-create-node-menu]');
    expect(menu.x).toBeGreaterThanOrEqual(0);
    expect(menu.y).toBeGreaterThanOrEqual(0);
    expect(menu.x + menu.width).toBeLessThanOrEqual(size.w);
    expect(menu.y + menu.height).toBeLessThanOrEqual(size.h);
    await app.screenshot('node-gestures-create-menu-edge');
  });
});
