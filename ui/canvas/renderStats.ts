// Test-only counters read by the benchmark through the end-to-end hooks: node view, connection
// and page renders, and the time the page spends rendering, committing and running its effects.
import { e2eHooksEnabled, registerE2EHook } from '../app/e2eHooks';

export const renderStats = { nodeViews: 0, connectionPaths: 0, pages: 0, pageMs: 0, enabled: false };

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

// A span opened at the page's render and closed after its layout effects; another from the
// first of its passive effects to the last (children's effects run before the page's own).
let renderStart = 0;
let effectsStart = 0;
const now = () => performance.now();

export function markPageRender() {
  if (!renderStats.enabled) return;
  renderStats.pages += 1;
  if (renderStart === 0) renderStart = now();
}

export function markPageCommitted() {
  if (!renderStats.enabled || renderStart === 0) return;
  renderStats.pageMs += now() - renderStart;
  renderStart = 0;
}

export function markPageEffectsStart() {
  if (renderStats.enabled) effectsStart = now();
}

export function markPageEffectsEnd() {
  if (!renderStats.enabled || effectsStart === 0) return;
  renderStats.pageMs += now() - effectsStart;
  effectsStart = 0;
}
