import { t } from '../../app/i18n';

type NoticeHandler = (text: string, error: unknown) => void;

let handler: NoticeHandler | null = null;
const failing = new Set<string>();

/** The view layer shows save failures as a toast; until it registers, they only reach the console. */
export function setSaveFailureNotice(next: NoticeHandler | null): void {
  handler = next;
}

/** One notice per run of failures of a key; a later success re-arms it. */
export function noteSaveFailure(key: string, error: unknown): void {
  if (failing.has(key)) return;
  failing.add(key);
  const text = t('common.saveFailed');
  if (handler) handler(text, error);
  else console.error(text, key, error);
}

export function noteSaveSuccess(key: string): void {
  failing.delete(key);
}
