// Test-only counter of node view renders, read by the benchmark through the end-to-end hooks.
import { e2eHooksEnabled, registerE2EHook } from '../app/e2eHooks';

export const renderStats = { nodeViews: 0, connectionPaths: 0, enabled: false };

export function enableRenderStats() {
  if (!e2eHooksEnabled()) return;
  renderStats.enabled = true;
  registerE2EHook('canvasRenderStats', renderStats);
}

export function countNodeViewRender() {
  if (renderStats.enabled) renderStats.nodeViews += 1;
}

export function countConnectionRender() {
  if (renderStats.enabled) renderStats.connectionPaths += 1;
}
