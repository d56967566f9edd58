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

type WarningHandler = (text: string) => void;

let warningHandler: WarningHandler | null = null;
const pendingWarnings: string[] = [];

/** The view layer shows store warnings (a stored list that could not be read) as notices. */
export function setStoreWarningNotice(next: WarningHandler | null): void {
  warningHandler = next;
  if (next) for (const text of pendingWarnings.splice(0)) next(text);
}

/** Shown once the view layer listens; a warning raised before that waits for it. */
export function noteStoreWarning(text: string): void {
  if (warningHandler) warningHandler(text);
  else pendingWarnings.push(text);
}
