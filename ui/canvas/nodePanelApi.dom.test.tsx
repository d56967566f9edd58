// The page api entries the node panels write through, and what the panel slot receives.
import 'fake-indexeddb/auto';

import { act, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import type { NodeReference } from '../canvas-model/nodeReferences';
import type { CanvasNode } from '../canvas-model/types';
import { openCanvasPage } from './pageTestKit';

const at = (id: string, type: string, x: number, metadata: CanvasNode['metadata'] = {}): CanvasNode => ({
  id,
  type,
  title: id,
  position: { x, y: 0 },
  width: 340,
  height: 240,
  metadata,
});

describe('node panel page api', () => {
  it('reshapes an empty image about its centre, keeps a filled one, and writes prompts', async () => {
    const api = await openCanvasPage([at('empty', 'image', 0), at('full', 'image', 600, { content: 'data:image/png;base64,AA' })]);
    act(() => {
      api().patchNodeMetadata('empty', { size: '9:16' });
      api().patchNodeMetadata('full', { size: '9:16' });
      api().setNodePrompt('full', 'a lighthouse');
    });
    await waitFor(() => expect(api().nodes.find((n) => n.id === 'empty')?.height).toBe(240));
    const empty = api().nodes.find((n) => n.id === 'empty')!;
    expect(empty.width).toBeCloseTo(135, 0);
    expect(empty.position.x + empty.width / 2).toBeCloseTo(170, 5);
    const full = api().nodes.find((n) => n.id === 'full')!;
    expect([full.width, full.height, full.metadata.size, full.metadata.prompt]).toEqual([340, 240, '9:16', 'a lighthouse']);
  });

  it('gives the panel slot the node with its mention references, and drops the popover flag with the panel', async () => {
    const seen: Array<{ id: string; refs: readonly NodeReference[] }> = [];
    const api = await openCanvasPage(
      [at('src', 'image', 0, { content: 'data:image/png;base64,AA' }), at('dst', 'image', 600)],
      { nodePanel: (_a, node, refs) => (seen.push({ id: node.id, refs }), null) },
      [{ id: 'c', fromNodeId: 'src', toNodeId: 'dst' }],
    );
    act(() => api().openPanel('dst'));
    await waitFor(() => expect(seen.at(-1)?.id).toBe('dst'));
    expect(seen.at(-1)!.refs.map((r) => r.nodeId)).toEqual(['src']);
    act(() => api().setImageSettingsOpen(true));
    expect(api().imageSettingsOpen).toBe(true);
    act(() => api().openPanel(null));
    expect(api().imageSettingsOpen).toBe(false);
    act(() => api().openPanel('dst'));
    expect(api().imageSettingsOpen).toBe(false);
  });
});
