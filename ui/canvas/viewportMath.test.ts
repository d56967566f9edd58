import { describe, expect, it } from 'vitest';

import type { CanvasNode } from '../canvas-model/types';
import {
  cullConnections,
  cullKeeping,
  cullNodes,
  cullMarginAt,
  cullRect,
  focusFrame,
  focusTransform,
  gridGeometry,
  isFarView,
  legibilityScale,
  legibilityStep,
  minimapBounds,
  minimapToWorld,
  minimapViewRect,
  mountedCovers,
  needsRecull,
  recentreOn,
  screenToWorld,
  wheelZoom,
  worldToMinimap,
  zoomAboutCentre,
} from './viewportMath';

const node = (id: string, x: number, y: number, width = 100, height = 100): CanvasNode => ({
  id,
  type: 'text',
  title: id,
  position: { x, y },
  width,
  height,
  metadata: {},
});

describe('wheel zoom', () => {
  it.each([
    { k: 1, deltaY: 100, expected: 1 / 1.1 },
    { k: 1, deltaY: -100, expected: 1.1 },
    { k: 0.051, deltaY: 500, expected: 0.05 },
    { k: 4.9, deltaY: -500, expected: 5 },
  ])('k $k with deltaY $deltaY gives $expected', ({ k, deltaY, expected }) => {
    const view = { x: 37, y: -12, k };
    const next = wheelZoom(view, deltaY, 400, 300);
    expect(next.k).toBeCloseTo(expected, 10);
    // The world point under the pointer stays under it.
    const before = screenToWorld(400, 300, view);
    const after = screenToWorld(400, 300, next);
    expect(after.x).toBeCloseTo(before.x, 8);
    expect(after.y).toBeCloseTo(before.y, 8);
  });
});

describe('view operations', () => {
  const size = { width: 1200, height: 720 };
  it('zooms about the surface centre', () => {
    const view = { x: 100, y: 50, k: 1 };
    const next = zoomAboutCentre(view, 2, size);
    expect(screenToWorld(600, 360, next)).toEqual(screenToWorld(600, 360, view));
    expect(zoomAboutCentre(view, 99, size).k).toBe(5);
  });
  it.each([
    { w: 340, h: 240, k: 1 },
    { w: 4000, h: 3000, k: 0.144 },
    { w: 1e6, h: 1e6, k: 0.05 },
  ])('focusing a $w x $h node ends at k $k', ({ w, h, k }) => {
    const target = focusTransform(node('n', 10, 20, w, h), size);
    expect(target.k).toBeCloseTo(k, 10);
    const centre = screenToWorld(600, 360, target);
    expect(centre.x).toBeCloseTo(10 + w / 2, 6);
    expect(centre.y).toBeCloseTo(20 + h / 2, 6);
  });
  it('flies with an ease-out cubic over 450 ms', () => {
    const from = { x: 0, y: 0, k: 1 };
    const to = { x: 100, y: -100, k: 2 };
    expect(focusFrame(from, to, 0)).toEqual({ view: from, done: false });
    expect(focusFrame(from, to, 225).view.x).toBeCloseTo(87.5);
    expect(focusFrame(from, to, 900)).toEqual({ view: to, done: true });
  });
});

describe('culling', () => {
  const size = { width: 1000, height: 500 };
  it.each([
    { name: 'on screen', n: node('a', 10, 10), kept: true },
    { name: 'inside the margin to the right', n: node('b', 1279, 0), kept: true },
    { name: 'just past the margin', n: node('c', 1280, 0), kept: false },
    { name: 'right edge exactly at the left margin', n: node('d', -380, 0), kept: false },
    { name: 'overlapping the left margin', n: node('e', -379, 0), kept: true },
    { name: 'far below', n: node('f', 0, 5000), kept: false },
  ])('$name', ({ n, kept }) => {
    expect(cullNodes([n], { x: 0, y: 0, k: 1 }, size).length === 1).toBe(kept);
  });
  // The rect reaches from -280 to 1280 across and from -280 to 780 down.
  it.each([
    { name: 'both ends off screen, the curve across it', from: node('a', -2000, 0), to: node('b', 3000, 0), kept: true },
    { name: 'both ends past the right margin', from: node('a', 2000, 0), to: node('b', 3000, 0), kept: false },
    { name: 'a backward link whose bulge reaches in', from: node('a', 1400, 0), to: node('b', 1300, 0), kept: true },
    { name: 'a short link just past the margin', from: node('a', 1250, 0), to: node('b', 1400, 0), kept: false },
    { name: 'both ends above', from: node('a', 0, -2000), to: node('b', 0, -1000), kept: false },
    { name: 'top to bottom through the view', from: node('a', 0, -2000), to: node('b', 0, 2000), kept: true },
  ])('connection $name', ({ from, to, kept }) => {
    const c = { id: 'c', fromNodeId: from.id, toNodeId: to.id };
    const byId = new Map([from, to].map((n) => [n.id, n]));
    expect(cullConnections([c], byId, cullRect({ x: 0, y: 0, k: 1 }, size)).length === 1).toBe(kept);
  });
  it('leaves out a connection with a missing end', () => {
    const a = node('a', 0, 0);
    expect(cullConnections([{ id: 'c', fromNodeId: 'a', toNodeId: 'gone' }], new Map([['a', a]]), cullRect({ x: 0, y: 0, k: 1 }, size))).toEqual([]);
  });
  it('scales the view rectangle with k', () => {
    expect(cullNodes([node('a', 2200, 0)], { x: 0, y: 0, k: 0.5 }, size)).toHaveLength(1);
    expect(cullNodes([node('a', 2200, 0)], { x: 0, y: 0, k: 1 }, size)).toHaveLength(0);
  });
});

describe('grid', () => {
  it.each([
    { view: { x: 100, y: -100, k: 1 }, cell: 48, ox: 4, oy: -4, r: 1.15 },
    { view: { x: 10, y: 0, k: 0.1 }, cell: 4.8, ox: 10 % 4.8, oy: 0, r: 0.8 },
    { view: { x: 0, y: 0, k: 0.12 }, cell: 48 * 0.12, ox: 0, oy: 0, r: 1.15 },
  ])('view $view', ({ view, cell, ox, oy, r }) => {
    const g = gridGeometry(view);
    expect(g.cell).toBeCloseTo(cell);
    expect(g.offsetX).toBeCloseTo(ox);
    expect(g.offsetY).toBeCloseTo(oy);
    expect(g.dotRadius).toBe(r);
  });
});

describe('minimap', () => {
  it('shows the default frame for an empty canvas and recentres on the origin', () => {
    const b = minimapBounds([]);
    expect(b).toEqual({ x: -500, y: -500, width: 1000, height: 1000, scale: 0.16, offsetX: 40, offsetY: 0 });
    const centre = minimapToWorld({ x: 120, y: 80 }, b);
    expect(centre).toEqual({ x: 0, y: 0 });
    expect(recentreOn(centre, { x: 5, y: 5, k: 1 }, { width: 1200, height: 720 })).toEqual({ x: 600, y: 360, k: 1 });
  });
  it('grows the node bounds by 500 and centres them', () => {
    const b = minimapBounds([node('a', 0, 0, 1000, 100), node('b', 1000, 900, 1000, 100)]);
    expect([b.x, b.y, b.width, b.height]).toEqual([-500, -500, 3000, 2000]);
    expect(b.scale).toBeCloseTo(0.08);
    expect(b.offsetX).toBeCloseTo(0);
    expect(b.offsetY).toBeCloseTo(0);
    const p = { x: 123, y: -45 };
    const back = minimapToWorld(worldToMinimap(p, b), b);
    expect(back.x).toBeCloseTo(p.x);
    expect(back.y).toBeCloseTo(p.y);
  });
  it('keeps the view rectangle at least 4 px', () => {
    const b = minimapBounds([node('a', 0, 0, 1e6, 1e6)]);
    const r = minimapViewRect({ x: 0, y: 0, k: 5 }, { width: 100, height: 100 }, b);
    expect([r.width, r.height]).toEqual([4, 4]);
  });
});

describe('far-out drawing', () => {
  // Far out exactly where a 28 px icon comes out under 3 screen px; the wheel's lowest zoom is far.
  it.each([
    { k: 5, far: false },
    { k: 1, far: false },
    { k: 0.12, far: false },
    { k: 0.1, far: false },
    { k: 0.0999, far: true },
    { k: 0.07, far: true },
    { k: 0.05, far: true },
  ])('at k $k far is $far', ({ k, far }) => {
    expect(isFarView(k)).toBe(far);
    expect(28 * k < 2.8).toBe(far);
  });
});

describe('legibility steps', () => {
  // The shown size is base × scale; the exact rule would be base / max(k, 0.18), never below base.
  it.each([
    { k: 5, exact: 1 },
    { k: 1, exact: 1 },
    { k: 0.95, exact: 1 / 0.95 },
    { k: 0.5, exact: 2 },
    { k: 0.3, exact: 1 / 0.3 },
    { k: 0.18, exact: 1 / 0.18 },
    { k: 0.1, exact: 1 / 0.18 },
    { k: 0.05, exact: 1 / 0.18 },
  ])('at k $k the size is the exact one or up to 15 % larger, never smaller', ({ k, exact }) => {
    const scale = legibilityScale(legibilityStep(k));
    expect(scale).toBeGreaterThanOrEqual(exact - 1e-9);
    expect(scale).toBeLessThanOrEqual(exact * 1.15 + 1e-9);
  });

  it('is exact at the ends: base size from k 1 up, base / 0.18 from k 0.18 down', () => {
    expect(legibilityScale(legibilityStep(1))).toBe(1);
    expect(legibilityScale(legibilityStep(0.18))).toBeCloseTo(1 / 0.18, 10);
    expect(legibilityScale(legibilityStep(0.01))).toBeCloseTo(1 / 0.18, 10);
  });

  it('changes on few wheel steps: zooming from 1 to 0.05 and back crosses each step once', () => {
    const steps: number[] = [];
    for (let k = 1; k > 0.05; k /= 1.1) steps.push(legibilityStep(k));
    const changes = steps.filter((s, i) => i > 0 && s !== steps[i - 1]).length;
    expect(changes).toBe(legibilityStep(0.05));
    expect(changes).toBeLessThan(steps.length / 2);
  });
});

describe('culling with hysteresis', () => {
  const size = { width: 1000, height: 500 };
  const at = { x: 0, y: 0, k: 1 };
  // At 100 % the cull rect reaches to 1280 on the right, the keeping rect to 1560.
  it.each([
    { name: 'inside the cull rect, not mounted', x: 1200, mounted: false, kept: true },
    { name: 'past the cull rect, mounted', x: 1300, mounted: true, kept: true },
    { name: 'past the cull rect, not mounted', x: 1300, mounted: false, kept: false },
    { name: 'past the keeping rect, mounted', x: 1560, mounted: true, kept: false },
  ])('node $name', ({ x, mounted, kept }) => {
    const n = node('a', x, 0);
    const ids = new Set(mounted ? ['a'] : []);
    const out = cullKeeping([n], [], new Map([['a', n]]), at, size, { nodes: ids, connections: new Set() });
    expect(out.nodes.length === 1).toBe(kept);
  });
  it.each([
    { name: 'a short link past the cull rect, mounted', from: 1300, to: 1400, mounted: true, kept: true },
    { name: 'the same link not mounted', from: 1300, to: 1400, mounted: false, kept: false },
    { name: 'a link past the keeping rect, mounted', from: 1700, to: 1800, mounted: true, kept: false },
  ])('connection $name', ({ from, to, mounted, kept }) => {
    const a = node('a', from, 0);
    const b = node('b', to, 0);
    const c = { id: 'c', fromNodeId: 'a', toNodeId: 'b' };
    const out = cullKeeping([a, b], [c], new Map([a, b].map((n) => [n.id, n])), at, size, { nodes: new Set(), connections: new Set(mounted ? ['c'] : []) });
    expect(out.connections.length === 1).toBe(kept);
  });

  it('wheel steps in and out far out mount and unmount nothing after the first settle, and hold all the plain cull holds', () => {
    const nodes = Array.from({ length: 1000 }, (_, i) => node(`n${i}`, (i % 50) * 420, Math.floor(i / 50) * 320, 340, 240));
    const byId = new Map(nodes.map((n) => [n.id, n]));
    const connections = nodes.map((n, i) => ({ id: `e${i}`, fromNodeId: n.id, toNodeId: nodes[(i + 1) % nodes.length].id }));
    const wide = { width: 1000, height: 600 };
    let view = { x: 20, y: 20, k: 0.07 };
    let mounted = { nodes: new Set<string>(), connections: new Set<string>() };
    const sets: string[] = [];
    for (let i = 0; i < 12; i += 1) {
      view = wheelZoom(view, i % 2 ? 100 : -100, 400, 300);
      const out = cullKeeping(nodes, connections, byId, view, wide, mounted);
      for (const n of cullNodes(nodes, view, wide)) expect(out.nodes).toContain(n);
      for (const c of cullConnections(connections, byId, cullRect(view, wide))) expect(out.connections).toContain(c);
      mounted = { nodes: new Set(out.nodes.map((n) => n.id)), connections: new Set(out.connections.map((c) => c.id)) };
      sets.push([...mounted.nodes, ...mounted.connections].join());
    }
    expect(new Set(sets.slice(1)).size).toBe(1);
    // The plain cull would drop views at every step in.
    expect(cullNodes(nodes, wheelZoom(view, -100, 400, 300), wide).length).toBeLessThan(mounted.nodes.size);
  });
});

describe('re-culling during a gesture', () => {
  const size = { width: 1200, height: 720 };
  const at = { x: 0, y: 0, k: 1 };
  it.each([
    { what: 'the same view', live: at, expected: false },
    { what: 'a pan by 100 px', live: { x: -100, y: 80, k: 1 }, expected: false },
    { what: 'a pan past half the margin', live: { x: -150, y: 0, k: 1 }, expected: true },
    { what: 'one wheel step out about the centre', live: zoomAboutCentre(at, 1 / 1.1, size), expected: false },
    { what: 'three wheel steps out', live: zoomAboutCentre(at, 1 / 1.1 ** 3, size), expected: true },
    { what: 'zooming in far', live: zoomAboutCentre(at, 4, size), expected: false },
  ])('$what → $expected', ({ live, expected }) => {
    expect(needsRecull(at, live, size)).toBe(expected);
  });

  it('never leaves a node that overlaps the live view unmounted while it answers false', () => {
    const nodes = Array.from({ length: 400 }, (_, i) => node(`n${i}`, (i % 20) * 150 - 1000, Math.floor(i / 20) * 150 - 1000, 100, 80));
    const mounted = new Set(cullNodes(nodes, at, size).map((n) => n.id));
    for (let dx = -300; dx <= 300; dx += 20) {
      for (const k of [0.7, 0.9, 1, 1.3]) {
        const live = { x: dx, y: -dx / 2, k };
        if (needsRecull(at, live, size)) continue;
        const view = { left: -live.x / k, top: -live.y / k, right: (size.width - live.x) / k, bottom: (size.height - live.y) / k };
        const visible = nodes.filter((n) => n.position.x + n.width > view.left && n.position.x < view.right && n.position.y + n.height > view.top && n.position.y < view.bottom);
        for (const n of visible) expect(mounted.has(n.id)).toBe(true);
      }
    }
  });
});

describe('culling zoomed out', () => {
  const size = { width: 1200, height: 720 };
  it.each([
    { k: 2, margin: 280 },
    { k: 1, margin: 280 },
    { k: 0.5, margin: 560 },
    { k: 0.07, margin: 4000 },
  ])('at $k the margin is $margin world units', ({ k, margin }) => {
    expect(cullMarginAt(k)).toBeCloseTo(margin, 6);
    expect(cullRect({ x: 0, y: 0, k }, size).left).toBeCloseTo(-margin, 6);
  });

  it('a pan of 100 screen px far out needs no re-cull, as at 100 %', () => {
    const at = { x: 0, y: 0, k: 0.07 };
    expect(needsRecull(at, { x: -100, y: 60, k: 0.07 }, size)).toBe(false);
    expect(needsRecull(at, { x: -150, y: 0, k: 0.07 }, size)).toBe(true);
  });
});

describe('mounted views covering a view', () => {
  const size = { width: 1200, height: 720 };
  const a = node('a', 0, 0);
  const b = node('b', 2000, 0);
  const c = node('c', 2000, 600);
  const nodes = [a, b, c];
  const byId = new Map(nodes.map((n) => [n.id, n]));
  // b → c runs far right of the first view; a → c reaches into it only by its curve's end.
  const ab = { id: 'ab', fromNodeId: 'a', toNodeId: 'b' };
  const bc = { id: 'bc', fromNodeId: 'b', toNodeId: 'c' };
  const connections = [ab, bc];
  const home = { x: 0, y: 0, k: 1 };
  const right = { x: -1500, y: 0, k: 1 };
  it.each([
    { what: 'the mounted view itself', live: home, mounted: [[a], [ab]], expected: true },
    { what: 'a view reaching a node not mounted', live: right, mounted: [[a], [ab]], expected: false },
    { what: 'that view with its nodes but not their connection', live: right, mounted: [[a, b, c], [ab]], expected: false },
    { what: 'that view with everything in it mounted', live: right, mounted: [[a, b, c], [ab, bc]], expected: true },
    { what: 'a view of empty space', live: { x: 0, y: -5000, k: 1 }, mounted: [[], []], expected: true },
  ] as const)('$what → $expected', ({ live, mounted, expected }) => {
    const sets = { nodes: new Set<CanvasNode>(mounted[0]), connections: new Set(mounted[1] as readonly { id: string; fromNodeId: string; toNodeId: string }[]) };
    expect(mountedCovers(live, size, nodes, connections, byId, sets)).toBe(expected);
  });
});
