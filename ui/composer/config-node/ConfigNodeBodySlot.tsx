// Mounts a configuration node's body on the canvas: the node view is memoised, so the body reads
// the run state and the node's inputs from the live page api itself.
import { useMemo, useRef, type MutableRefObject } from 'react';
import { useShallow } from 'zustand/react/shallow';

import { countInputKinds, listUpstreamInputs, type InputSummary } from '../../canvas-model/nodeInputs';
import type { CanvasNode } from '../../canvas-model/types';
import type { GenerationMode } from '../../canvas/generation/runConfig';
import { useLiveCanvasApi } from '../../canvas/liveCanvasApi';
import { ConfigNodeBody } from './ConfigNodeBody';

const none: InputSummary = { textCount: 0, imageCount: 0, videoCount: 0, audioCount: 0 };
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const page = () => useLiveCanvasApi.getState().api;

/** The body's callbacks, one set per node, so that the memoised body skips keystrokes. */
function bodyHandlers(nodeId: string, latest: MutableRefObject<CanvasNode>) {
  return {
    onConfigChange: (id: string, patch: CanvasNode['metadata']) => page()?.patchNodeMetadata(id, patch),
    onGenerate: (id: string) => {
      const current = page()?.nodes.find((n) => n.id === id) ?? latest.current;
      const m = current.metadata;
      const mode = (str(m.generationMode) || 'image') as GenerationMode;
      void page()?.generation.generateFromNode(id, mode, str(m.composerContent) || str(m.prompt));
    },
    onStop: (id: string) => page()?.generation.confirmStopNodeRuns(id),
    onComposerToggle: () => {
      const api = page();
      api?.openPanel(api.panelNodeId === nodeId ? null : nodeId);
    },
  };
}

export function ConfigNodeBodySlot({ node }: { node: CanvasNode }) {
  const running = useLiveCanvasApi((s) => s.api?.runningNodeIds.has(node.id) === true) || node.metadata.status === 'loading';
  const summary = useLiveCanvasApi(useShallow((s) => (s.api ? countInputKinds(listUpstreamInputs(node.id, s.api.nodes, s.api.connections)) : none)));
  const latest = useRef(node);
  latest.current = node;
  const handlers = useMemo(() => bodyHandlers(node.id, latest), [node.id]);
  return <ConfigNodeBody node={node} isRunning={running} inputSummary={summary} {...handlers} />;
}
