// Applies operation lists to the open canvas: the live references are written before the call
// returns, so a second call in the same turn (or a host read) sees the result at once. One undo
// point is kept for the agent; the page's own history records the batch as one step.
import { t } from '../../app/i18n';
import type { CanvasConnection, CanvasNode, ViewTransform } from '../../canvas-model/types';
import type { GenerationMode } from '../../canvas/generation/runConfig';
import { applyPlainOps, type AgentCanvasState } from '../canvasOps';
import { copyOperations } from '../plainOps';

interface Ref<T> {
  current: T;
}

export interface AgentBridgeInputs {
  projectId: string | undefined;
  title: string;
  nodesRef: Ref<CanvasNode[]>;
  connectionsRef: Ref<CanvasConnection[]>;
  selectedNodeIdsRef: Ref<ReadonlySet<string>>;
  viewportRef: Ref<ViewTransform>;
  generateNodeRef: Ref<(id: string, mode: GenerationMode, prompt: string) => unknown>;
  replaceNodes(nodes: CanvasNode[]): void;
  replaceConnections(connections: CanvasConnection[]): void;
  setSelectedNodeIds(ids: Set<string>): void;
  setSelectedConnectionId(id: string | null): void;
  setViewport(view: ViewTransform): void;
  closeContextMenu(): void;
}

export type AgentOpsResult = AgentCanvasState & { projectId: string | undefined; title: string };

export interface AgentBridge {
  applyAgentOps(operations: unknown): AgentOpsResult;
  undoOps(): AgentOpsResult | undefined;
  canUndo(): boolean;
}

const text = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';
const modes = new Set(['image', 'video', 'text', 'audio']);

/** `inputs` is read at each call, so the bridge can outlive page renders. */
export function bridgeAgentCanvas(inputs: () => AgentBridgeInputs): AgentBridge {
  let undoPoint: AgentCanvasState | null = null;

  const read = (): AgentCanvasState & { title: string } => {
    const i = inputs();
    return {
      projectId: i.projectId,
      title: i.title || t('canvas.project.untitled'),
      nodes: i.nodesRef.current,
      connections: i.connectionsRef.current,
      selectedNodeIds: [...i.selectedNodeIdsRef.current],
      viewport: i.viewportRef.current,
    };
  };

  const write = (state: AgentCanvasState) => {
    const i = inputs();
    i.replaceNodes(state.nodes);
    i.replaceConnections(state.connections);
    i.setSelectedNodeIds(new Set(state.selectedNodeIds));
    if (state.viewport !== i.viewportRef.current) i.setViewport(state.viewport);
    i.setSelectedConnectionId(null);
    i.closeContextMenu();
  };

  return {
    applyAgentOps(operations) {
      const entries = copyOperations(operations).filter((op) => text(op.type));
      const before = read();
      const generations = entries.filter((op) => op.type === 'run_generation' && text(op.nodeId));
      const result = applyPlainOps(before, entries);
      undoPoint = before;
      write(result);
      if (generations.length > 0) {
        queueMicrotask(() => {
          const i = inputs();
          for (const op of generations) {
            const id = op.nodeId as string;
            const node = i.nodesRef.current.find((n) => n.id === id);
            const m = node?.metadata ?? {};
            const prompt = text(op.prompt) ? op.prompt : text(m.composerContent) ? m.composerContent : typeof m.prompt === 'string' ? m.prompt : '';
            const mode = (typeof op.mode === 'string' && modes.has(op.mode) ? op.mode : typeof m.generationMode === 'string' ? m.generationMode : 'image') as GenerationMode;
            try {
              void Promise.resolve(i.generateNodeRef.current(id, mode, prompt)).catch((error) => console.error('[plugin] generation failed', error));
            } catch (error) {
              console.error('[plugin] generation failed', error);
            }
          }
        });
      }
      return { ...result, projectId: before.projectId, title: before.title };
    },
    undoOps() {
      if (!undoPoint) return undefined;
      const point = undoPoint;
      undoPoint = null;
      write(point);
      return { ...point, projectId: inputs().projectId, title: read().title };
    },
    canUndo: () => undoPoint !== null,
  };
}
