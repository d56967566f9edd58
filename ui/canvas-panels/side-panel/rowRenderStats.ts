// Test-only counters of side-panel and node-list row renders: the row test and the benchmark
// check that a change to one node re-renders one row, and that dragging re-renders none.
import { registerE2EHook } from '../../app/e2eHooks';

export const nodeRowRenders = { count: 0, panel: 0 };

export function countNodeRowRender() {
  nodeRowRenders.count += 1;
}

export function countSidePanelRender() {
  nodeRowRenders.panel += 1;
}

registerE2EHook('sidePanelRowRenders', nodeRowRenders);
