// Texts both studios' logs are built with.
import { resolvedLanguage, t } from '../../app/i18n';

/** The prompt's first 12 UTF-16 units, else the untitled text. */
export function logTitle(prompt: string): string {
  return prompt.slice(0, 12) || t('workbench.untitled');
}

/** A creation time as shown in the interface language, on a 24-hour clock. */
export function logTime(ms: number): string {
  return new Date(ms).toLocaleString(resolvedLanguage(), { hour12: false });
}

export const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');
export const numberOf = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
export const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** Sorted by createdAt, newest first; a missing createdAt counts as 0. */
export function newestFirst<T extends { createdAt?: number }>(logs: T[]): T[] {
  return [...logs].sort((a, b) => (numberOf(b.createdAt) ?? 0) - (numberOf(a.createdAt) ?? 0));
}
