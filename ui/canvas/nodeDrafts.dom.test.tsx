// Text typed into a panel: shown by the node's own view at once, without a render of the page,
// and never lost when typing stops or the project closes before the page took it in.
import 'fake-indexeddb/auto';

import { act, cleanup, fireEvent, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { useCanvasStore } from '../canvas-model/canvasStore';
import type { CanvasNode } from '../canvas-model/types';
import { useDraftedNode } from './nodeDrafts';
import type { CanvasPageApi } from './pageApi';
import { openCanvasPage } from './pageTestKit';

const image = (id: string, x: number): CanvasNode => ({ id, type: 'image', title: id, position: { x, y: 0 }, width: 340, height: 240, metadata: {} });
const storedPrompt = (id: string) => useCanvasStore.getState().projects.find((p) => p.id === 'P')?.nodes.find((n) => n.id === id)?.metadata.prompt;

// A panel as the real one reads its node: the page's, with the text still waiting for it.
function Panel({ node, saw }: { node: CanvasNode; saw: unknown[] }) {
  saw.push(useDraftedNode(node).metadata.prompt);
  return null;
}

async function openWithPanel() {
  const panelSaw: unknown[] = [];
  let pageRenders = 0;
  const api = await openCanvasPage([image('a', 0), image('b', 600)], {
    nodePanel: (_a, node) => <Panel node={node} saw={panelSaw} />,
    topBar: () => ((pageRenders += 1), null),
  });
  act(() => api().openPanel('a'));
  await waitFor(() => expect(panelSaw.length).toBeGreaterThan(0));
  return { api, panelSaw, renders: () => pageRenders };
}

describe('typed text waiting for the page', () => {
  it('reaches the panel at once without rendering the page, and the page and store after the pause', async () => {
    const { api, panelSaw, renders } = await openWithPanel();
    const before = renders();
    act(() => {
      api().setNodePrompt('a', 'a li');
      api().setNodePrompt('a', 'a lighthouse');
    });
    expect(panelSaw.at(-1)).toBe('a lighthouse');
    expect(renders()).toBe(before);
    expect(api().nodes.find((n) => n.id === 'a')?.metadata.prompt).toBeUndefined();
    await waitFor(() => expect(api().nodes.find((n) => n.id === 'a')?.metadata.prompt).toBe('a lighthouse'), { timeout: 4000 });
    await waitFor(() => expect(storedPrompt('a')).toBe('a lighthouse'), { timeout: 4000 });
    expect(api().nodes.find((n) => n.id === 'b')?.metadata.prompt).toBeUndefined();
    cleanup();
  });

  it.each([
    { what: 'any other render of the page', then: (api: CanvasPageApi) => api.setSelectedNodeIds(new Set(['b'])) },
    { what: 'a press anywhere', then: () => fireEvent.pointerDown(document.body) },
  ])('joins the page at once on $what', async ({ then }) => {
    const { api } = await openWithPanel();
    act(() => api().draftNodeMetadata('b', { composerContent: 'fog' }));
    expect(api().nodes.find((n) => n.id === 'b')?.metadata.composerContent).toBeUndefined();
    act(() => then(api()));
    expect(api().nodes.find((n) => n.id === 'b')?.metadata.composerContent).toBe('fog');
    cleanup();
  });

  it('is in the store at once, before the page took it, and still there when the page closes before typing paused', async () => {
    const { api } = await openWithPanel();
    act(() => api().setNodePrompt('a', 'storm'));
    expect(api().nodes.find((n) => n.id === 'a')?.metadata.prompt).toBeUndefined();
    expect(storedPrompt('a')).toBe('storm');
    cleanup();
    expect(storedPrompt('a')).toBe('storm');
  });
});
