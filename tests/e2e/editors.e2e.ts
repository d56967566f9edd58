// The image editors end to end in the real window, opened from the node toolbar: crop, split
// and upscale into connected nodes, and the mask and camera-angle edits against the kit's
// OpenAI-format service. The mask the kit received is read back with ImageMagick.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';

import type { AppDriver } from './app';
import { centreOf, chord, createProject, dragBy, hover, Keys, motionEnded, nextFrames, node, openCanvas, pageState, rectOf, stillRect, typeText, useAccountChannel } from './support/canvas';
import { kitCanvasSuite } from './support/kitCanvasSuite';

interface PageNode {
  id: string;
  title: string;
  position: { x: number; y: number };
  width: number;
  height: number;
  metadata: Record<string, unknown>;
}

// ImageMagick itself, by its full path.
const magick = (tool: 'identify' | 'convert', args: string[]) => execFileSync(`/usr/bin/${tool}`, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });

describe('the image editors', () => {
  const suite = kitCanvasSuite();
  const { openai } = suite;
  let app: AppDriver;
  let gateway: string;
  let picture: string;
  const W = 600;
  const H = 400;

  beforeAll(async () => {
    ({ app, gateway } = suite);
    // The angle tool is not a default quick tool; this profile shows it.
    await app.session.execute(`localStorage.setItem('canvas-image-quick-tools-v8', JSON.stringify({ ids: ['info', 'delete', 'maskEdit', 'crop', 'split', 'upscale', 'angle', 'view'], showLabels: false })); return true;`);
    picture = await app.session.execute<string>(`
      const c = document.createElement('canvas'); c.width = ${W}; c.height = ${H}; const g = c.getContext('2d');
      [['#ef4444', 0, 0], ['#22c55e', ${W / 2}, 0], ['#3b82f6', 0, ${H / 2}], ['#eab308', ${W / 2}, ${H / 2}]].forEach(([f, x, y]) => { g.fillStyle = f; g.fillRect(x, y, ${W / 2}, ${H / 2}); });
      g.fillStyle = '#fff'; g.beginPath(); g.arc(${W / 2}, ${H / 2}, 60, 0, Math.PI * 2); g.fill();
      return c.toDataURL('image/png');`);
  });

  const source = () => node({ id: 'img', type: 'image', title: 'Quadrants', x: 120, y: 160, width: 360, height: 240, metadata: { content: picture, status: 'success', prompt: 'four colours', naturalWidth: W, naturalHeight: H } });
  const nodes = () => pageState<PageNode[]>(app, 'api.nodes');
  const connections = () => pageState<Array<{ fromNodeId: string; toNodeId: string }>>(app, 'api.connections');
  const exists = (css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);

  async function canvasWithSource(title: string) {
    const id = await createProject(app, { title, nodes: [source()] });
    await openCanvas(app, id);
    await useAccountChannel(app, gateway);
    return id;
  }
  async function clickCss(css: string) {
    await app.session.waitFor(() => exists(css), { what: css });
    const p = centreOf(await stillRect(app, css));
    await app.session.performActions([
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) }, { type: 'pause', duration: 40 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] },
    ]);
    await nextFrames(app);
  }
  /** Clicks the element under `scope` whose text is exactly `text`. */
  async function clickText(scope: string, text: string) {
    const mark = await app.session.waitFor(
      () =>
        app.session.execute<string | null>(
          `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
           if (!el) return null; el.setAttribute('data-e2e-target', arguments[1]); return '[data-e2e-target="' + arguments[1] + '"]';`,
          [scope, text],
        ),
      { what: `"${text}" in ${scope}` },
    );
    await clickCss(mark as string);
  }
  /** Opens an editor from the node toolbar and waits until its picture is measured. */
  async function openTool(tool: string, editor: string, ready: string) {
    await clickCss('[data-node-id="img"] [data-node-frame]');
    await clickCss(`[data-node-toolbar="img"] [data-tool-id="${tool}"]`);
    await app.session.waitFor(() => exists(`[data-editor="${editor}"] ${ready}`), { what: `the ${editor} editor`, timeoutMs: 8000 });
    await motionEnded(app, `the ${editor} editor to open`);
  }
  async function newNodes(count: number): Promise<PageNode[]> {
    return (await app.session.waitFor(async () => {
      const list = (await nodes()).filter((n) => n.id !== 'img');
      return list.length >= count && list.every((n) => n.metadata.status === 'success' || n.metadata.status === 'loading') ? list : undefined;
    }, { what: `${count} new node(s)`, timeoutMs: 20000 })) as PageNode[];
  }
  const naturalSize = (url: string) =>
    app.session.evalAsync<[number, number]>(`const i = new Image(); i.src = args[0]; await i.decode(); return [i.naturalWidth, i.naturalHeight];`, [url]);

  it('crops with 16:9 into a connected node 96 units to the right', async () => {
    await canvasWithSource('crop');
    await openTool('crop', 'crop', '[data-crop-rect]');
    expect(await app.session.execute<string>('return document.querySelector("[data-crop-info]").textContent')).toContain(`原图 ${W} x ${H}`);
    await clickText('[data-editor="crop"] .ant-segmented-item-label', '16:9');
    await motionEnded(app, 'the crop to take 16:9');
    await app.screenshot('editor-crop');
    await clickCss('[data-editor="crop"] [data-editor-confirm]');
    const [made] = await newNodes(1);
    await app.session.waitFor(async () => ((await pageState<unknown>(app, 'api.dialog')) === null ? true : undefined), { what: 'the crop editor to close' });
    expect(made.title).toBe('Cropped Image');
    expect(made.position).toEqual({ x: 120 + 360 + 96, y: 160 });
    expect(await connections()).toContainEqual(expect.objectContaining({ fromNodeId: 'img', toNodeId: made.id }));
    expect(await pageState<string[]>(app, '[...api.selectedNodeIds]')).toEqual([made.id]);
    const [w, h] = await naturalSize(made.metadata.content as string);
    // The default rectangle's width (0.76 of 600) and the height that 16:9 gives it.
    expect(w).toBe(456);
    expect(Math.abs(w / h - 16 / 9)).toBeLessThan(0.01);
    expect(made.width / made.height).toBeCloseTo(w / h, 2);
  });

  it('splits 3 x 2 into six connected nodes; Delete takes a line, never a node, and Ctrl+Z undoes in the editor only', async () => {
    await canvasWithSource('split');
    await openTool('split', 'split', '[data-split-line]');
    // Delete with a line selected removes the line; the node stays.
    await clickCss('[data-split-line="vertical-0"]');
    await chord(app, ['\uE017']);
    await app.session.waitFor(async () => !(await exists('[data-split-line="vertical-0"]')), { what: 'the line to go' });
    expect((await nodes()).map((n) => n.id)).toEqual(['img']);
    await chord(app, ['\uE003']);
    expect((await nodes()).map((n) => n.id)).toEqual(['img']);
    await chord(app, [Keys.Ctrl, 'z']);
    await app.session.waitFor(() => exists('[data-split-line="vertical-0"]'), { what: 'the line back' });

    const setField = async (css: string, value: string) => {
      await clickCss(css);
      await chord(app, [Keys.Ctrl, 'a']);
      await typeText(app, value);
      await nextFrames(app);
    };
    await setField('[data-editor="split"] [data-split-columns]', '3');
    await setField('[data-editor="split"] [data-split-rows]', '2');
    await hover(app, centreOf(await rectOf(app, '[data-editor="split"] [data-editor-stage]')));
    await app.session.waitFor(async () => ((await app.session.execute<string>('return document.querySelector("[data-split-pieces]").textContent')).includes('6') ? true : undefined), { what: 'six pieces' });
    await app.screenshot('editor-split');
    await clickCss('[data-editor="split"] [data-editor-confirm]');
    const made = await newNodes(6);
    expect(made.map((n) => n.title).sort()).toEqual(['Quadrants 1-1', 'Quadrants 1-2', 'Quadrants 1-3', 'Quadrants 2-1', 'Quadrants 2-2', 'Quadrants 2-3']);
    const links = await connections();
    for (const n of made) expect(links).toContainEqual(expect.objectContaining({ fromNodeId: 'img', toNodeId: n.id }));
    const first = made.find((n) => n.title === 'Quadrants 1-1')!;
    const last = made.find((n) => n.title === 'Quadrants 2-3')!;
    expect(first.position).toEqual({ x: 576, y: 160 });
    expect(last.position.x).toBeCloseTo(576 + 2 * (120 + 16));
    expect(last.position.y).toBeCloseTo(160 + 120 + 16);
    expect(await naturalSize(first.metadata.content as string)).toEqual([200, 200]);
    expect((await pageState<string[]>(app, '[...api.selectedNodeIds]')).sort()).toEqual(made.map((n) => n.id).sort());
  });

  it('upscales into a new node whose picture is 2048 px on its long edge', async () => {
    await canvasWithSource('upscale');
    await openTool('upscale', 'upscale', '[data-upscale-output]');
    await app.session.waitFor(async () => ((await app.session.execute<string>('return document.querySelector("[data-upscale-source]").textContent')).includes(`${W} x ${H}`) ? true : undefined), { what: 'the source size' });
    expect(await app.session.execute<string>('return document.querySelector("[data-upscale-output]").textContent')).toContain('1024 x 683 px');
    await clickText('[data-editor="upscale"] .ant-segmented-item-label', '2K · 2048px');
    await app.session.waitFor(async () => ((await app.session.execute<string>('return document.querySelector("[data-upscale-output]").textContent')).includes('2048 x 1365 px') ? true : undefined), { what: 'the 2K output' });
    await app.screenshot('editor-upscale');
    await clickCss('[data-editor="upscale"] [data-editor-confirm]');
    const [made] = await newNodes(1);
    expect(made.title).toBe('Upscaled Image');
    expect(made.position).toEqual({ x: 576, y: 160 });
    expect(await naturalSize(made.metadata.content as string)).toEqual([2048, 1365]);
    expect(made.metadata.naturalWidth).toBe(2048);
    expect(await connections()).toContainEqual(expect.objectContaining({ fromNodeId: 'img', toNodeId: made.id }));
  });

  it('sends the painted mask as "mask.png" at the natural size, transparent only where painted', async () => {
    openai.setImageReply({});
    await canvasWithSource('mask');
    await app.session.execute(`window.__velmoraE2E.themeStore.getState().setTheme('dark'); return true;`);
    await openTool('maskEdit', 'mask', '[data-mask-overlay]');
    expect(await app.session.execute<string>('return document.querySelector("[data-mask-size]").textContent')).toBe(`${W} x ${H}px`);
    // Confirming without instructions, then without paint, shows the errors and sends nothing.
    await clickCss('[data-editor="mask"] [data-editor-confirm]');
    expect(await app.session.execute<string>('return document.querySelector("[data-mask-error]").textContent')).toBe('请输入修改要求');
    await clickCss('[data-mask-instructions]');
    await typeText(app, 'make it metal');
    await clickCss('[data-editor="mask"] [data-editor-confirm]');
    expect(await app.session.execute<string>('return document.querySelector("[data-mask-error]").textContent')).toBe('请先涂抹局部区域');

    const strokeOn = (r: { x: number; y: number; width: number; height: number }) => ({
      from: { x: Math.round(r.x + r.width * 0.3), y: Math.round(r.y + r.height * 0.5) },
      dx: Math.round(r.width * 0.4),
    });
    // A stroke, undone by Ctrl+Z in the editor (the canvas keeps its node), then painted again.
    const first = strokeOn(await rectOf(app, '[data-mask-overlay]'));
    await dragBy(app, first.from, first.dx, 0, 10);
    await chord(app, [Keys.Ctrl, 'z']);
    await app.session.waitFor(() => app.session.execute<boolean>('return document.querySelector("[data-mask-undo]").disabled'), { what: 'the stroke undone' });
    expect((await nodes()).map((n) => n.id)).toEqual(['img']);
    // Measured again: the first stroke took the error line away, and the dialog may have moved.
    const overlay = await rectOf(app, '[data-mask-overlay]');
    const toImage = (sx: number, sy: number) => ({ x: ((sx - overlay.x) / overlay.width) * W, y: ((sy - overlay.y) / overlay.height) * H });
    const { from, dx } = strokeOn(overlay);
    await dragBy(app, from, dx, 0, 10);
    expect(await rectOf(app, '[data-mask-overlay]'), 'the picture moved during the stroke').toEqual(overlay);
    const resting = { x: from.x + dx / 2, y: from.y + 60 };
    await hover(app, resting);
    // The brush ring follows the pointer, its diameter the brush at the picture's scale (100 px here).
    const ring = await rectOf(app, '[data-brush-preview]');
    expect([centreOf(ring).x - resting.x, centreOf(ring).y - resting.y, ring.width].map(Math.round)).toEqual([0, 0, Math.round((100 * overlay.width) / W)]);
    await app.screenshot('editor-mask-dark');
    await app.session.execute(`window.__velmoraE2E.themeStore.getState().setTheme('light'); return true;`);
    // The widgets' colour transitions finish before the picture is taken.
    await app.session.waitFor(() => app.session.execute<boolean>('return !document.documentElement.classList.contains("dark");'), { what: 'the light theme' });
    await motionEnded(app, 'the colour transitions');
    await app.screenshot('editor-mask-light');
    await clickCss('[data-editor="mask"] [data-editor-confirm]');

    await app.session.waitFor(async () => (openai.callsTo('images.edits').length > 0 ? true : undefined), { what: 'the edits request', timeoutMs: 15000 });
    const form = openai.callsTo('images.edits')[0].form!;
    const mask = form.parts.find((p) => p.kind === 'file' && p.filename === 'mask.png');
    expect(mask && mask.kind === 'file' ? mask.type : '').toBe('image/png');
    const dir = mkdtempSync(join(tmpdir(), 'mask-'));
    const file = join(dir, 'mask.png');
    writeFileSync(file, mask!.kind === 'file' ? mask!.bytes : Buffer.alloc(0));
    expect(magick('identify', ['-format', '%w %h', file])).toBe(`${W} ${H}`);
    // Every pixel as "x,y: (r,g,b,a)"; transparent ones must lie on the stroke, and the stroke's core must be transparent.
    const a = toImage(from.x, from.y);
    const b = toImage(from.x + dx, from.y);
    const radius = 50;
    const distance = (x: number, y: number) => {
      const t = Math.max(0, Math.min(1, (x - a.x) / (b.x - a.x)));
      return Math.hypot(x - (a.x + t * (b.x - a.x)), y - a.y);
    };
    let transparent = 0;
    let stray = 0;
    let missed = 0;
    let notWhite = 0;
    let strayBox = [Infinity, Infinity, -Infinity, -Infinity];
    for (const line of magick('convert', [file, '-depth', '8', 'txt:-']).split('\n')) {
      const m = /^(\d+),(\d+): \(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)\)/.exec(line);
      if (!m) continue;
      const [x, y, r, g, bl, alpha] = m.slice(1).map(Number);
      const d = distance(x + 0.5, y + 0.5);
      if (alpha === 0) {
        transparent += 1;
        if (d > radius + 3) {
          stray += 1;
          strayBox = [Math.min(strayBox[0], x), Math.min(strayBox[1], y), Math.max(strayBox[2], x), Math.max(strayBox[3], y)];
        }
      } else {
        if (d < radius - 3) missed += 1;
        if (alpha !== 255 || r !== 255 || g !== 255 || bl !== 255) notWhite += 1;
      }
    }
    expect(transparent).toBeGreaterThan(20000);
    // Where stray paint lies says which pointer event put it there.
    const where = `stray from ${strayBox.slice(0, 2)} to ${strayBox.slice(2)}, the stroke from ${[a.x, a.y].map(Math.round)} to ${[b.x, b.y].map(Math.round)}, the pointer resting at ${Object.values(toImage(resting.x, resting.y)).map(Math.round)}`;
    expect({ stray, missed, notWhite }, where).toEqual({ stray: 0, missed: 0, notWhite: 0 });
    const target = (await newNodes(1))[0];
    expect(target.position.x).toBe(576);
  });

  it('asks for another camera angle with an edit that carries no mask', async () => {
    openai.setImageReply({});
    await canvasWithSource('angle');
    await openTool('angle', 'angle', '[data-angle-preview]');
    await app.screenshot('editor-angle');
    await clickCss('[data-editor="angle"] [data-editor-confirm]');
    await app.session.waitFor(async () => (openai.callsTo('images.edits').length > 0 ? true : undefined), { what: 'the edits request', timeoutMs: 15000 });
    const form = openai.callsTo('images.edits')[0].form!;
    const files = form.parts.filter((p) => p.kind === 'file');
    expect(files.length).toBe(1);
    expect(files.some((p) => p.kind === 'file' && p.filename === 'mask.png')).toBe(false);
    expect(form.parts.some((p) => p.name === 'mask')).toBe(false);
    await app.session.waitFor(async () => ((await pageState<unknown>(app, 'api.dialog')) === null ? true : undefined), { what: 'the angle editor to close' });
  });

  it('shows an error in the dialog for a picture that cannot be loaded, and offers no crop', async () => {
    const id = await createProject(app, { title: 'broken', nodes: [{ ...source(), metadata: { content: 'data:image/png;base64,AAAA', status: 'success' } }] });
    await openCanvas(app, id);
    await openTool('crop', 'crop', '[data-editor-load-failed]');
    expect(await app.session.execute<string>('return document.querySelector("[data-editor-load-failed]").textContent')).toContain('无法读取这张图片');
    expect(await app.session.execute<string>('return document.querySelector("[data-crop-info]").textContent')).toContain('裁剪尺寸 未知');
    expect(await app.session.execute<boolean>('return document.querySelector("[data-editor=crop] [data-editor-confirm]").disabled')).toBe(true);
    await app.screenshot('editor-crop-load-failed');
  });

  it('zooms under the pointer, pans with the middle button, and takes Space before a focused button', async () => {
    await canvasWithSource('stage');
    await openTool('crop', 'crop', '[data-crop-rect]');
    const viewport = '[data-editor-viewport="crop"]';
    const stageRect = () => rectOf(app, '[data-editor="crop"] [data-editor-stage]');
    const before = await stageRect();
    const pointer = { x: Math.round(before.x + before.width * 0.3), y: Math.round(before.y + before.height * 0.7) };
    const wheel = (deltaY: number) =>
      app.session.execute<boolean>(
        `return document.querySelector(arguments[0]).dispatchEvent(new WheelEvent('wheel', { deltaY: arguments[1], clientX: arguments[2], clientY: arguments[3], bubbles: true, cancelable: true }));`,
        [viewport, deltaY, pointer.x, pointer.y],
      );
    // Its default is suppressed, three steps up: 1.2^3.
    const fraction = (r: { x: number; y: number; width: number; height: number }) => [(pointer.x - r.x) / r.width, (pointer.y - r.y) / r.height];
    // Its default is suppressed. While the zoomed picture is smaller than the viewport it stays centred.
    expect(await wheel(-100)).toBe(false);
    await nextFrames(app);
    await wheel(-100);
    await nextFrames(app);
    // From here it overflows both ways: the image point under the pointer stays under it.
    const held = fraction(await stageRect());
    await wheel(-100);
    await nextFrames(app);
    expect(await app.session.execute<string>('return document.querySelector("[data-editor-zoom-value]").textContent')).toBe('173%');
    const now = fraction(await stageRect());
    expect(now[0]).toBeCloseTo(held[0], 2);
    expect(now[1]).toBeCloseTo(held[1], 2);
    for (let i = 0; i < 12; i += 1) await wheel(-100);
    await nextFrames(app);
    expect(await app.session.execute<string>('return document.querySelector("[data-editor-zoom-value]").textContent')).toBe('400%');

    // The middle button pans by the pointer's travel.
    const scroll = () => app.session.execute<[number, number]>('const v = document.querySelector(arguments[0]); return [v.scrollLeft, v.scrollTop];', [viewport]);
    const start = await scroll();
    await dragBy(app, pointer, -80, -40, 6, 1);
    await nextFrames(app);
    const panned = await scroll();
    expect(panned[0] - start[0]).toBeCloseTo(80, -1);
    expect(panned[1] - start[1]).toBeCloseTo(40, -1);

    // Space over a focused button neither presses it nor reaches the canvas.
    await app.session.execute('document.querySelector("[data-editor-zoom-value]").focus(); return true;');
    await chord(app, ['\uE00D']);
    // A press or a pan would show by the next frames.
    await nextFrames(app);
    expect(await app.session.execute<string>('return document.querySelector("[data-editor-zoom-value]").textContent')).toBe('400%');
    expect(await app.session.execute<boolean>('return document.activeElement?.matches("[data-editor-zoom-value]") ?? false')).toBe(false);
    await app.screenshot('editor-crop-zoomed');
  });
});
