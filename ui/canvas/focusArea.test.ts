import { describe, expect, it } from 'vitest';

import { barClearance, focusInArea, freeArea, type Box } from './focusArea';

const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });

// A 1200 x 720 surface 281 px right of the window's edge (an open side panel), its bars as the
// canvas draws them: the top bar, the bottom toolbar and the zoom controls.
const surface = box(281, 0, 1481, 720);
const topBar = box(281, 0, 1481, 64);
const toolbar = box(581, 644, 1465, 700);
const zoom = box(301, 644, 561, 700);
const sidePanel = box(0, 0, 281, 720);

describe('the free area between the bars', () => {
  it.each([
    { name: 'all bars', bars: { top: [topBar], bottom: [toolbar, zoom], left: [sidePanel] }, area: box(0, 64 + barClearance, 1200, 644 - barClearance) },
    { name: 'no bars', bars: { top: [], bottom: [], left: [] }, area: box(0, 0, 1200, 720) },
    { name: 'a taller zoom bar', bars: { top: [topBar], bottom: [toolbar, box(301, 600, 561, 700)], left: [] }, area: box(0, 64 + barClearance, 1200, 600 - barClearance) },
    { name: 'a bar of no size', bars: { top: [box(281, 0, 281, 0)], bottom: [toolbar], left: [] }, area: box(0, 0, 1200, 644 - barClearance) },
    { name: 'a panel over the surface', bars: { top: [], bottom: [], left: [box(281, 0, 561, 720)] }, area: box(280 + barClearance, 0, 1200, 720) },
    { name: 'bars that meet', bars: { top: [box(281, 0, 1481, 400)], bottom: [box(281, 380, 1481, 720)], left: [] }, area: box(0, 0, 1200, 720) },
  ])('$name', ({ bars, area }) => {
    expect(freeArea(surface, bars)).toEqual(area);
  });
});

describe('flying to a node with its panel', () => {
  const size = { width: 1200, height: 720 };
  const area = box(0, 76, 1200, 632);
  const panel = { gap: 16, width: 600, height: 260 };
  const node = (x: number, y: number, width: number, height: number) => ({ position: { x, y }, width, height });
  const onScreen = (t: { x: number; y: number; k: number }, worldY: number) => worldY * t.k + t.y;

  it.each([
    // A 340 x 240 node and a 260 px panel fit at 100 %, centred in the area between the bars.
    { name: 'fits at 100 %', n: node(100, 900, 340, 240), panel, k: 1, nodeTop: 76 + (556 - 516) / 2 },
    // Without a panel the node alone is centred between the bars, at the plain fit.
    { name: 'no panel', n: node(100, 900, 340, 240), panel: null, k: 1, nodeTop: 76 + (556 - 240) / 2 },
    // A bigger node zooms out until both fit.
    { name: 'zooms out to fit', n: node(0, 0, 400, 400), panel, k: 556 / 676, nodeTop: 76 },
    // A huge panel is not shrunk past reading: its top stays just below the top bar.
    { name: 'too tall', n: node(0, 0, 400, 400), panel: { ...panel, height: 2000 }, k: 0.75, panelTop: 76 },
    // The plain rule still caps a far-out group.
    { name: 'a large group', n: node(0, 0, 4000, 3000), panel: null, k: 0.144, nodeTop: 76 + (556 - 432) / 2 },
    // The title and toolbar above the node stay below the top bar too.
    { name: 'with its toolbar', n: node(0, 0, 400, 300), panel, above: 82, k: (556 - 82) / 576, nodeTop: 76 + 82 },
    { name: 'with its toolbar, at 100 %', n: node(100, 900, 340, 190), panel, above: 82, k: 1, nodeTop: 76 + (556 - 548) / 2 + 82 },
  ])('$name', ({ n, panel: p, k, nodeTop, panelTop, above }) => {
    const t = focusInArea(n, p, size, area, above);
    expect(t.k).toBeCloseTo(k, 6);
    // Centred across the area.
    expect((n.position.x + n.width / 2) * t.k + t.x).toBeCloseTo(600, 6);
    if (nodeTop !== undefined) expect(onScreen(t, n.position.y)).toBeCloseTo(nodeTop, 6);
    if (panelTop !== undefined) expect(onScreen(t, n.position.y + n.height + (p?.gap ?? 0))).toBeCloseTo(panelTop, 6);
    // The panel's top never lies under the top bar or the bottom bars.
    if (p) {
      const top = onScreen(t, n.position.y + n.height + p.gap);
      expect(top).toBeGreaterThanOrEqual(area.top - 1e-6);
      expect(top).toBeLessThan(area.bottom);
    }
  });
});
