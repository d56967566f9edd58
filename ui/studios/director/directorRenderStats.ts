// Test-only counters the benchmark reads through the end-to-end hooks: page renders, the time
// from the page's render to its commit, and shot rows rendered (as `nodeViews`).
import { e2eHooksEnabled, registerE2EHook } from '../../app/e2eHooks';

export const directorRenderStats = { pages: 0, pageMs: 0, nodeViews: 0, enabled: e2eHooksEnabled() };
if (directorRenderStats.enabled) registerE2EHook('directorRenderStats', directorRenderStats);

let renderStart = 0;

export function markDirectorRender(): void {
  if (!directorRenderStats.enabled) return;
  directorRenderStats.pages += 1;
  if (renderStart === 0) renderStart = performance.now();
}

export function markDirectorCommitted(): void {
  if (!directorRenderStats.enabled || renderStart === 0) return;
  directorRenderStats.pageMs += performance.now() - renderStart;
  renderStart = 0;
}

export function countShotRowRender(): void {
  if (directorRenderStats.enabled) directorRenderStats.nodeViews += 1;
}
