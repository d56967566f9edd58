import type { AppDriver } from '../app';

/**
 * Notes every notice the page shows from now on, however briefly: on a busy machine the poll
 * that looks for one can come after its three seconds. Called again, it starts the list anew.
 */
export function recordNotices(app: AppDriver): Promise<unknown> {
  return app.session.execute(
    `if (window.__noticesSeen) { window.__noticesSeen.length = 0; return true; }
     const seen = (window.__noticesSeen = []);
     const note = () => { for (const e of document.querySelectorAll('.ant-message-notice')) { const t = e.textContent.trim(); if (t && !seen.includes(t)) seen.push(t); } };
     note();
     new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
     return true;`,
  );
}

/** The texts of the notices shown since `recordNotices`, each once. */
export function noticesSeen(app: AppDriver): Promise<string[]> {
  return app.session.execute<string[]>('return window.__noticesSeen ?? [];');
}
