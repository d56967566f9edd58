// Results an action makes from a source node after a wait (a stored frame, an editor's picture):
// they join the canvas whatever happened meanwhile, but are connected from the source only while
// the source is still there.
import { randomId } from '../../canvas-model/ids';
import type { CanvasNode } from '../../canvas-model/types';
import type { CanvasPageApi } from '../pageApi';

export type ResultWrites = Pick<CanvasPageApi, 'setNodes' | 'setConnections'>;

/** Appends what `make` gives for the current nodes; connects each from the source when it is present. */
export function appendLinkedResults(host: ResultWrites, sourceId: string, make: (nodes: CanvasNode[]) => CanvasNode[]): void {
  let made: CanvasNode[] = [];
  let sourceThere = false;
  host.setNodes((prev) => {
    sourceThere = prev.some((n) => n.id === sourceId);
    made = make(prev);
    return [...prev, ...made];
  });
  // The node list's update is applied before the connections' (its state comes first), so it has
  // seen the nodes as they are when the result lands.
  host.setConnections((prev) => (sourceThere ? [...prev, ...made.map((n) => ({ id: randomId(), fromNodeId: sourceId, toNodeId: n.id }))] : prev));
}
