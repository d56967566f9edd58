// Copies text for the user and says so once the copy is known to have happened: the
// asynchronous clipboard first, else a hidden selection and the copy command.
import { t } from './i18n';

export interface CopyNotifier {
  success(text: string): unknown;
  error(text: string): unknown;
}

function copyThroughSelection(text: string): boolean {
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.left = '-9999px';
  area.style.opacity = '0';
  const previous = document.activeElement as HTMLElement | null;
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    area.remove();
    previous?.focus?.();
  }
}

/** Resolves to whether the text reached the clipboard; the notice or the failure text is shown accordingly. */
export async function copyWithNotice(text: string, notice: string, notify: CopyNotifier): Promise<boolean> {
  let copied = false;
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      copied = true;
    }
  } catch {
    copied = false;
  }
  if (!copied) copied = copyThroughSelection(text);
  if (copied) notify.success(notice);
  else notify.error(t('common.copyFailed'));
  return copied;
}
