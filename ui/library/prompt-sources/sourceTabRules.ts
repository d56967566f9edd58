// Rules of the prompt-source tab: times, interval labels, status badges and the editor's checks.
import type { PromptSource, PromptSourceStatus } from './types';

/** Two-digit month, day, hour and minute in the interface language; "-" when unreadable. */
export function formatSourceTime(iso: string, language: string): string {
  const time = Date.parse(iso);
  if (!iso || Number.isNaN(time)) return '-';
  return new Intl.DateTimeFormat(language, { month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' }).format(time);
}

const intervalKeys: Record<number, string> = {
  0: 'config.promptSources.intervals.disabled',
  30: 'config.promptSources.intervals.minutes30',
  60: 'config.promptSources.intervals.hour1',
  360: 'config.promptSources.intervals.hours6',
  1440: 'config.promptSources.intervals.hours24',
};

/** Any interval outside the offered five reads as disabled. */
export function intervalLabelKey(minutes: number): string {
  return intervalKeys[minutes] ?? intervalKeys[0];
}

export type StatusTone = 'error' | 'success' | 'default';

export function sourceStatusBadge(status: PromptSourceStatus | undefined): { labelKey: string; tone: StatusTone; tooltip: string } {
  if (status?.lastError) return { labelKey: 'config.promptSources.failed', tone: 'error', tooltip: status.lastError };
  if (status?.lastSuccessAt) return { labelKey: 'config.promptSources.healthy', tone: 'success', tooltip: '' };
  return { labelKey: 'config.promptSources.unsynced', tone: 'default', tooltip: '' };
}

/** An absolute address whose scheme is http: or https:, as the URL parser reads it. */
export function isHttpUrl(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/** The editor's checks in order: the first failing one's message key, or the source to save. */
export function checkSourceDraft(draft: PromptSource): { error: string } | { source: PromptSource } {
  const name = draft.name.trim();
  const url = draft.url.trim();
  const homepage = draft.homepage.trim();
  if (!name) return { error: 'config.promptSources.editor.nameRequired' };
  if (!isHttpUrl(url)) return { error: 'config.promptSources.editor.invalidUrl' };
  if (homepage && !isHttpUrl(homepage)) return { error: 'config.promptSources.editor.invalidHomepage' };
  return { source: { ...draft, name, url, homepage, builtIn: false } };
}
