import { describe, expect, it } from 'vitest';

import type { CanvasNode } from '../../canvas-model/types';
import { toolbarShift } from './toolbarPlacement';

const node = (x: number, width: number): CanvasNode => ({ id: 'n', type: 'text', title: 'n', position: { x, y: 200 }, width, height: 180, metadata: {} });
const view = { x: 0, y: 0, k: 1 };

describe('the node toolbar beside the canvas area\'s sides', () => {
  it.each([
    // Room on both sides: centred on its node.
    { name: 'centred', n: node(400, 300), bar: 450, area: 1280, shift: 0 },
    // Near the left side: moved in to 8 px from it.
    { name: 'near the left side', n: node(20, 300), bar: 450, area: 1280, shift: 8 - (170 - 225) },
    // Near the right side, the node whole: moved in to 8 px from it.
    { name: 'near the right side', n: node(900, 300), bar: 450, area: 1280, shift: 1280 - 8 - 450 - (1050 - 225) },
    // The node half out of a narrowed area (a side panel opened): the bar's centre stays over
    // the node's left edge instead of staying where it stood before.
    { name: 'node half out of the area', n: node(900, 300), bar: 450, area: 999, shift: 900 - 1050 },
    // A bar wider than the area keeps 8 px from the left side, as long as that is over the node.
    { name: 'a bar wider than the area', n: node(0, 800), bar: 900, area: 700, shift: 8 + 450 - 400 },
  ])('$name', ({ n, bar, area, shift }) => {
    expect(toolbarShift(n, view, bar, area)).toBe(shift);
  });
  it('follows the view: scaled and moved, the same node gives the same bar over it', () => {
    const v = { x: -300, y: 40, k: 0.5 };
    // Node 900..1200 at k 0.5 from -300: 150..300 on screen, centre 225, in a 999 px area.
    expect(toolbarShift(node(900, 300), v, 200, 999)).toBe(0);
    expect(toolbarShift(node(900, 300), v, 500, 999)).toBe(8 + 250 - 225);
  });
});
