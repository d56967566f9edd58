// Test-only counters of side-panel and node-list row renders: the row test and the benchmark
// check that a change to one node re-renders one row, and that dragging re-renders none. The
// benchmark also reads how long the node list takes from the start of its render to its commit.
import { registerE2EHook } from '../../app/e2eHooks';

export const nodeRowRenders = { count: 0, panel: 0, listMs: 0 };

export function countNodeRowRender() {
  nodeRowRenders.count += 1;
}

export function countSidePanelRender() {
  nodeRowRenders.panel += 1;
}

// From the first start of a list render (a deferred one may be set aside and started again) to
// its commit, yields to the rest of the page included.
let listStart = 0;

export function markNodeListRender() {
  if (listStart === 0) listStart = performance.now();
}

export function markNodeListCommitted() {
  if (listStart === 0) return;
  nodeRowRenders.listMs += performance.now() - listStart;
  listStart = 0;
}

registerE2EHook('sidePanelRowRenders', nodeRowRenders);
