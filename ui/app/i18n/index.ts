// The page's text catalogue: one tree per language, initialised synchronously on import so
// the first paint already has its texts.
import i18next, { type TOptions } from 'i18next';
import { initReactI18next, useTranslation } from 'react-i18next';

import enUS from './en-US';
import zhCN from './zh-CN';

export type Language = 'zh-CN' | 'en-US';
export const SUPPORTED_LANGUAGES: readonly Language[] = ['zh-CN', 'en-US'];
export const LOCALE_STORAGE_KEY = 'endless-board:locale';

/** A stored value other than the two supported codes resolves to Chinese. */
export function resolveStoredLanguage(value: unknown): Language {
  return value === 'en-US' ? 'en-US' : 'zh-CN';
}

function readStoredLanguage(): Language {
  try {
    return resolveStoredLanguage(globalThis.localStorage?.getItem(LOCALE_STORAGE_KEY));
  } catch {
    return 'zh-CN';
  }
}

export const i18n = i18next.createInstance();
void i18n.use(initReactI18next).init({
  resources: { 'zh-CN': { translation: zhCN }, 'en-US': { translation: enUS } },
  lng: readStoredLanguage(),
  fallbackLng: 'zh-CN',
  supportedLngs: SUPPORTED_LANGUAGES as Language[],
  ns: ['translation'],
  defaultNS: 'translation',
  initImmediate: false,
  interpolation: { escapeValue: false },
  react: { useSuspense: false },
  returnNull: false,
});

/** Translate outside views: the text of the language current at the moment of the call. */
export function t(key: string, values?: TOptions): string {
  return i18n.t(key, values) as string;
}

export function resolvedLanguage(): Language {
  return resolveStoredLanguage(i18n.language);
}

/** Stores the choice under "endless-board:locale", then switches the catalogue. */
export function setLanguage(code: Language): void {
  try {
    globalThis.localStorage?.setItem(LOCALE_STORAGE_KEY, code);
  } catch {
    // Storage may be full or blocked; the switch still applies for this session.
  }
  void i18n.changeLanguage(code);
}

/** The resolved language; re-renders the calling view when it changes. */
export function useResolvedLanguage(): Language {
  const { i18n: instance } = useTranslation();
  return resolveStoredLanguage(instance.language);
}
