// A page render that only takes a new view: built-in node views stay as they are, plug-in views
// get the zoom, and a state the views show still reaches them.
import 'fake-indexeddb/auto';

import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { registerBuiltinNodeTypes, registerNodeTypes, unregisterNodeTypes } from '../canvas-model/nodeRegistry';
import type { CanvasNode } from '../canvas-model/types';
import { openCanvasPage } from './pageTestKit';

const rendered = vi.hoisted(() => ({ views: 0 }));
vi.mock('./renderStats', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./renderStats')>()),
  countNodeViewRender: () => void (rendered.views += 1),
}));

registerBuiltinNodeTypes();

const at = (id: string, type: string, x: number): CanvasNode => ({ id, type, title: id, position: { x, y: 0 }, width: 200, height: 120, metadata: { content: type === 'text' ? id : '' } });
const scaled = { type: 'probe.scaled', title: 'Scaled', defaultSize: { width: 200, height: 120 }, defaultMetadata: {}, Content: ({ ctx }: { ctx: { scale: number } }) => <span data-probe-scale={ctx.scale} /> };

beforeEach(() => void (rendered.views = 0));
afterEach(() => act(() => unregisterNodeTypes('probe')));

describe('the page taking a new view', () => {
  it.each([
    ['built-in views only', [at('a', 'text', 0), at('b', 'image', 300)], 0],
    ['a plug-in view among them', [at('a', 'text', 0), at('p', 'probe.scaled', 300)], 1],
  ])('with %s renders only the views that show the zoom', async (_, nodes, expected) => {
    act(() => registerNodeTypes([scaled], 'probe'));
    const api = await openCanvasPage(nodes);
    rendered.views = 0;
    act(() => api().zoomTo(0.5));
    expect(api().viewport.k).toBe(0.5);
    expect(rendered.views).toBe(expected);
    if (expected) expect(document.querySelector('[data-probe-scale]')?.getAttribute('data-probe-scale')).toBe('0.5');
  });

  it('still brings a selection to the views after it', async () => {
    const api = await openCanvasPage([at('a', 'text', 0), at('b', 'text', 300)]);
    act(() => api().zoomTo(0.5));
    rendered.views = 0;
    act(() => api().setSelectedNodeIds(new Set(['b'])));
    expect(rendered.views).toBe(1);
  });
});
