// Mounts a configuration node's body on the canvas: the node view is memoised, so the body reads
// the run state and the node's inputs from the live page api itself.
import { useShallow } from 'zustand/react/shallow';

import { countInputKinds, listUpstreamInputs, type InputSummary } from '../../canvas-model/nodeInputs';
import type { CanvasNode } from '../../canvas-model/types';
import type { GenerationMode } from '../../canvas/generation/runConfig';
import { useLiveCanvasApi } from '../../canvas/liveCanvasApi';
import { ConfigNodeBody } from './ConfigNodeBody';

const none: InputSummary = { textCount: 0, imageCount: 0, videoCount: 0, audioCount: 0 };
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const page = () => useLiveCanvasApi.getState().api;

export function ConfigNodeBodySlot({ node }: { node: CanvasNode }) {
  const running = useLiveCanvasApi((s) => s.api?.runningNodeId === node.id) || node.metadata.status === 'loading';
  const summary = useLiveCanvasApi(useShallow((s) => (s.api ? countInputKinds(listUpstreamInputs(node.id, s.api.nodes, s.api.connections)) : none)));
  return (
    <ConfigNodeBody
      node={node}
      isRunning={running}
      inputSummary={summary}
      onConfigChange={(id, patch) => page()?.patchNodeMetadata(id, patch)}
      onGenerate={(id) => {
        const current = page()?.nodes.find((n) => n.id === id) ?? node;
        const m = current.metadata;
        const mode = (str(m.generationMode) || 'image') as GenerationMode;
        void page()?.generation.generateFromNode(id, mode, str(m.composerContent) || str(m.prompt));
      }}
      onStop={(id) => page()?.generation.confirmStopNodeRuns(id)}
      onComposerToggle={() => {
        const api = page();
        api?.openPanel(api.panelNodeId === node.id ? null : node.id);
      }}
    />
  );
}
