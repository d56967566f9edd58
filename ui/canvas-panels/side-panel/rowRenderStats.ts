// Test-only counters of side-panel and node-list row renders: the row test and the benchmark
// check that a change to one node re-renders one row, and that dragging re-renders none. The
// benchmark also reads how long the node list's own render takes.
import { registerE2EHook } from '../../app/e2eHooks';

export const nodeRowRenders = { count: 0, panel: 0, listMs: 0 };

export function countNodeRowRender() {
  nodeRowRenders.count += 1;
}

export function countSidePanelRender() {
  nodeRowRenders.panel += 1;
}

// The list's own render: from the start of its render to the end of its last child's, which
// render in order before anything after the list in the page.
let listStart = 0;

export function markNodeListRender() {
  listStart = performance.now();
}

export function markNodeListRendered() {
  if (listStart === 0) return;
  nodeRowRenders.listMs += performance.now() - listStart;
  listStart = 0;
}

registerE2EHook('sidePanelRowRenders', nodeRowRenders);
