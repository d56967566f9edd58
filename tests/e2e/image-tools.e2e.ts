// The image tools and mask surfaces in the real engine, on a four-colour 300 x 200 picture made
// here: red, green / blue, yellow quadrants.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { createProject, openCanvas } from './support/canvas';

// Page-side helpers, prepended to each script: the tools, the picture and a pixel reader.
const prelude = `
  const tools = await window.__velmoraE2E.imageTools();
  const load = (u) => new Promise((res, rej) => { const i = new Image(); i.onload = () => res(i); i.onerror = () => rej(new Error('unreadable')); i.src = u; });
  const read = async (u) => {
    const i = await load(u);
    const c = document.createElement('canvas'); c.width = i.naturalWidth; c.height = i.naturalHeight;
    const g = c.getContext('2d'); g.drawImage(i, 0, 0);
    const data = g.getImageData(0, 0, c.width, c.height).data;
    return { w: c.width, h: c.height, png: u.startsWith('data:image/png;base64,'), at: (x, y) => Array.from(data.slice((y * c.width + x) * 4, (y * c.width + x) * 4 + 4)), data };
  };
  const source = (() => {
    const c = document.createElement('canvas'); c.width = 300; c.height = 200; const g = c.getContext('2d');
    [['#ff0000', 0, 0], ['#00ff00', 150, 0], ['#0000ff', 0, 100], ['#ffff00', 150, 100]].forEach(([f, x, y]) => { g.fillStyle = f; g.fillRect(x, y, 150, 100); });
    return c.toDataURL('image/png');
  })();
`;

const RED = [255, 0, 0, 255];
const GREEN = [0, 255, 0, 255];
const BLUE = [0, 0, 255, 255];
const YELLOW = [255, 255, 0, 255];

describe('image tools in the real engine', () => {
  let app: AppDriver;
  const run = <T>(body: string, args: unknown[] = []) => app.session.evalAsync<T>(prelude + body, args);

  beforeAll(async () => {
    app = await AppDriver.launch({ signedIn: true });
    await app.open('/canvas');
    await openCanvas(app, await createProject(app, { title: 'Tools', nodes: [] }));
    await app.session.waitFor(() => app.session.execute<boolean>('return typeof window.__velmoraE2E?.imageTools === "function";'), { what: 'the tools hook' });
  });
  afterAll(async () => {
    await app?.close();
  });

  it('crops the centre square from x 50, and a given rectangle exactly', async () => {
    const out = await run<{ w: number; h: number; png: boolean; same: boolean; px: number[][]; rect: { w: number; h: number; px: number[][] } }>(`
      const url = await tools.cropImage(source);
      const r = await read(url);
      const part = await read(await tools.cropImage(source, { x: 0.5, y: 0.5, width: 0.5, height: 0.5 }));
      return { w: r.w, h: r.h, png: r.png, same: url === source, px: [r.at(0, 0), r.at(99, 0), r.at(100, 0), r.at(199, 199)],
               rect: { w: part.w, h: part.h, px: [part.at(0, 0), part.at(149, 99)] } };`);
    expect(out).toMatchObject({ w: 200, h: 200, png: true, same: false });
    // Column 99 of the crop is source column 149 (red); column 100 is 150 (green).
    expect(out.px).toEqual([RED, RED, GREEN, YELLOW]);
    expect(out.rect).toEqual({ w: 150, h: 100, px: [YELLOW, YELLOW] });
  });

  it('splits into tiles of the right sizes and colours, row by row; equal cuts give 1 x 1 tiles', async () => {
    const out = await run<{ quad: Array<{ row: number; column: number; w: number; h: number; c: number[]; png: boolean }>; rows: number[]; empty: { w: number; h: number; c: number[] } }>(`
      const quad = [];
      for (const t of await tools.splitImage(source, { rows: 2, columns: 2, horizontalLines: [0.5], verticalLines: [0.5] })) {
        const r = await read(t.dataUrl); quad.push({ row: t.row, column: t.column, w: r.w, h: r.h, c: r.at(r.w - 1, r.h - 1), png: r.png });
      }
      const thirds = await tools.splitImage(source, { rows: 3, columns: 1, horizontalLines: [], verticalLines: [] });
      const rows = []; for (const t of thirds) rows.push((await read(t.dataUrl)).h);
      const cut = await tools.splitImage(source, { rows: 3, columns: 1, horizontalLines: [0.5, 0.501], verticalLines: [] });
      const e = await read(cut[1].dataUrl);
      return { quad, rows, empty: { w: e.w, h: e.h, c: e.at(0, 0) } };`);
    expect(out.quad).toEqual([
      { row: 0, column: 0, w: 150, h: 100, c: RED, png: true },
      { row: 0, column: 1, w: 150, h: 100, c: GREEN, png: true },
      { row: 1, column: 0, w: 150, h: 100, c: BLUE, png: true },
      { row: 1, column: 1, w: 150, h: 100, c: YELLOW, png: true },
    ]);
    expect(out.rows).toEqual([66, 67, 67]);
    expect(out.empty).toEqual({ w: 1, h: 1, c: [0, 0, 0, 0] });
  });

  it('nearest 2x is exact, and every algorithm gives a PNG of the fitted size', async () => {
    const out = await run<{ w: number; h: number; mismatches: number; sizes: Array<[number, number, boolean]> }>(`
      const src = await read(source);
      const big = await read(await tools.resizeImage(source, { targetLongEdge: 600, algorithm: 'nearest' }));
      let mismatches = 0;
      for (let y = 0; y < big.h; y += 1) for (let x = 0; x < big.w; x += 1) {
        const a = big.at(x, y), b = src.at(x >> 1, y >> 1);
        if (a.some((v, i) => v !== b[i])) mismatches += 1;
      }
      const sizes = [];
      for (const algorithm of ['high', 'bilinear', 'nearest']) {
        const url = await tools.resizeImage(source, { targetLongEdge: 1024, algorithm });
        const r = await read(url); sizes.push([r.w, r.h, r.png && url !== source]);
      }
      return { w: big.w, h: big.h, mismatches, sizes };`);
    expect(out).toMatchObject({ w: 600, h: 400, mismatches: 0 });
    expect(out.sizes).toEqual([
      [1024, 683, true],
      [1024, 683, true],
      [1024, 683, true],
    ]);
  });

  it('fails, rather than answering with the source, when the picture cannot be loaded or drawn', async () => {
    const out = await run<string[]>(`
      const broken = 'data:image/png;base64,AAAA';
      const outcomes = [];
      for (const call of [() => tools.cropImage(broken), () => tools.splitImage(broken, { rows: 1, columns: 2, horizontalLines: [], verticalLines: [] }), () => tools.resizeImage(broken, { targetLongEdge: 2048, algorithm: 'high' })]) {
        outcomes.push(await call().then((v) => 'resolved ' + String(v).slice(0, 30), () => 'rejected'));
      }
      // A canvas that cannot encode (past the engine's size limit) is a failure too.
      const image = await load(source);
      outcomes.push(await Promise.resolve().then(() => tools.drawRegionToPng(image, 0, 0, 300, 200 * 100000)).then(() => 'resolved', () => 'rejected'));
      return outcomes;`);
    expect(out).toEqual(['rejected', 'rejected', 'rejected', 'rejected']);
  });

  it('a click paints a dot of the brush diameter on both surfaces, both on the CPU; erasing clears both; the export is white with painted pixels clear', async () => {
    const out = await run<{ dot: number[]; cpu: boolean[]; erased: number[]; exportSize: number[]; painted: number; wrongPainted: number; wrongUntouched: number; untouched: number[] }>(`
      const make = () => { const c = document.createElement('canvas'); c.width = 300; c.height = 200; return c; };
      const mask = make(), overlay = make();
      const s = { mask, overlay };
      const alpha = (c, x, y) => c.getContext('2d').getImageData(x, y, 1, 1).data[3];
      const dot = { mode: 'paint', size: 40, points: [{ x: 100, y: 100 }] };
      tools.drawStrokePoint(s, dot, 0);
      // Inside the radius of 20 painted, outside clear, on both.
      const probe = [alpha(mask, 100, 100), alpha(mask, 118, 100), alpha(mask, 122, 100), alpha(overlay, 118, 100) > 0 ? 1 : 0, alpha(overlay, 122, 100), tools.maskHasPaint(mask) ? 1 : 0];
      // A GPU surface would stay in the engine's texture cache once its canvas is released.
      const cpu = [mask, overlay].map((c) => c.getContext('2d').getContextAttributes().willReadFrequently);
      const rub = { mode: 'erase', size: 60, points: [{ x: 100, y: 100 }] };
      tools.drawStrokePoint(s, rub, 0);
      const erased = [tools.maskHasPaint(mask) ? 1 : 0, tools.maskHasPaint(overlay) ? 1 : 0];
      // A line stroke with antialiased edges, then the export.
      const line = { mode: 'paint', size: 33, points: [{ x: 40.3, y: 50.7 }, { x: 250.6, y: 150.2 }] };
      tools.redrawMaskStrokes([line], mask, overlay);
      const painted = mask.getContext('2d').getImageData(0, 0, 300, 200).data;
      const out = await read(await tools.exportMaskPng(mask));
      let count = 0, wrongPainted = 0, wrongUntouched = 0;
      for (let i = 0; i < 300 * 200; i += 1) {
        const a = painted[i * 4 + 3];
        const px = Array.from(out.data.slice(i * 4, i * 4 + 4));
        if (a > 0) { count += 1; if (px[3] !== 0) wrongPainted += 1; }
        else if (px.some((v) => v !== 255)) wrongUntouched += 1;
      }
      return { dot: probe, cpu, erased, exportSize: [out.w, out.h, out.png ? 1 : 0], painted: count, wrongPainted, wrongUntouched, untouched: out.at(299, 0) };`);
    expect(out.dot).toEqual([255, 255, 0, 1, 0, 1]);
    expect(out.cpu).toEqual([true, true]);
    expect(out.erased).toEqual([0, 0]);
    expect(out.exportSize).toEqual([300, 200, 1]);
    expect(out.painted).toBeGreaterThan(5000);
    expect(out.wrongPainted).toBe(0);
    expect(out.wrongUntouched).toBe(0);
    expect(out.untouched).toEqual([255, 255, 255, 255]);
  });
});
