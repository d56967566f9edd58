// What the page showed when a wait for it ran out: where it stood, what it had loaded and what
// it was still doing, so a failure under load names its cause instead of only its bound.
import type { AppDriver } from '../app';

const reportScript = `
  const h = window.__velmoraE2E ?? {};
  const s = h.sessionStore?.getState?.();
  const c = h.canvasStore?.getState?.();
  const nav = performance.getEntriesByType('navigation')[0];
  const marks = ['data-canvas-page', 'data-page-load-failed', 'data-route-error', 'data-canvas-placeholder']
    .filter((a) => document.querySelector('[' + a + ']'));
  return {
    path: location.pathname + location.search,
    readyState: document.readyState,
    moduleReady: document.documentElement.dataset.moduleReady ?? null,
    sinceLoad: Math.round(performance.now()),
    domContentLoaded: nav ? Math.round(nav.domContentLoadedEventEnd) : null,
    session: s ? { initialized: s.initialized, loading: s.loading, signedIn: !!s.session } : null,
    canvasPageMounted: !!h.canvasPage,
    canvas: c ? { hydrated: c.hydrated, loadFailed: c.loadFailed, projects: c.projects?.length } : null,
    marks,
    text: (document.body?.innerText ?? '').replace(/\\s+/g, ' ').slice(0, 200),
  };`;

/** The page's state as one line; a page that does not answer says so instead of throwing. */
export async function pageReport(app: AppDriver): Promise<string> {
  try {
    return JSON.stringify(await app.session.execute(reportScript));
  } catch (error) {
    return `no answer from the page (${(error as Error).message})`;
  }
}

/** Rethrows a wait's timeout with the page's state and a screenshot named `shot`. */
export async function withPageReport<T>(app: AppDriver, shot: string, wait: Promise<T>): Promise<T> {
  try {
    return await wait;
  } catch (error) {
    const report = await pageReport(app);
    await app.screenshot(shot).catch(() => undefined);
    throw new Error(`${(error as Error).message}; page ${report}`);
  }
}
