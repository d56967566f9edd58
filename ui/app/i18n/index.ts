// The page's text catalogue: one tree per language, initialised synchronously on import so
// the first paint already has its texts.
import i18next, { type i18n as I18n, type Resource, type TOptions } from 'i18next';
import { initReactI18next, useTranslation } from 'react-i18next';

import enUS from './en-US';
import zhCN from './zh-CN';

export type Language = 'zh-CN' | 'en-US';
export const SUPPORTED_LANGUAGES: readonly Language[] = ['zh-CN', 'en-US'];
export const LOCALE_STORAGE_KEY = 'endless-board:locale';

/** Keys added beside the catalogue's fixed list (failures of persistence, of the keyring, of transport, of page loads and of a silent prompt source). */
export const EXTRA_KEYS = [
  'common.saveFailed',
  'common.projectsUnreadable',
  'common.credentialStoreUnavailable',
  'common.keyringWaiting',
  'common.keyringContinue',
  'common.keyringContinueHint',
  'common.pageLoadFailed',
  'common.retry',
  'common.pageFailed',
  'common.copyFailed',
  'apiErrors.requestFailedDetail',
  'config.promptSources.runtime.timedOut',
  'canvas.importedSkipped',
  'config.promptSources.runtime.tooLarge',
  'canvas.editors.loadFailed',
  'canvas.editors.maskExportFailed',
  'canvas.sidePanel.insertFailed',
  'canvas.docsOpenFailed',
  'canvas.docsOpenFailedBrowser',
  'assets.exportFailed',
  'canvas.pluginErrors.insecureAddress',
  'canvas.pluginErrors.sourceChanged',
  'canvas.plugins.confirmTitle',
  'canvas.plugins.frozenDisabled',
  'canvas.plugins.frozenPaused',
  'canvas.plugins.startPlugins',
  'canvas.node.pluginViewFailed',
  'config.webdav.errors.localLoadFailed',
  'config.webdav.errors.localWriteFailed',
  'config.webdav.plainHttp.title',
  'config.webdav.plainHttp.content',
  'config.webdav.plainHttp.confirm',
] as const;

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

/**
 * Builds a catalogue instance with the page's lookup rules. Exposed so tests can check those
 * rules against trees of their own.
 */
export function createCatalogue(resources: Resource, lng: Language, bindViews = false): I18n {
  const instance = i18next.createInstance();
  // Only the page's own instance serves the view hooks.
  if (bindViews) instance.use(initReactI18next);
  void instance.init({
    resources,
    lng,
    fallbackLng: 'zh-CN',
    supportedLngs: SUPPORTED_LANGUAGES as Language[],
    load: 'currentOnly',
    ns: ['translation'],
    defaultNS: 'translation',
    initAsync: false,
    // Views insert texts as plain text, so values are never HTML-escaped here.
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
    returnNull: false,
  });
  return instance;
}

export const i18n = createCatalogue(
  { 'zh-CN': { translation: zhCN }, 'en-US': { translation: enUS } },
  readStoredLanguage(),
  true,
);

/** Translate outside views: the text of the language current at the moment of the call. */
export function t(key: string, values?: TOptions): string {
  return i18n.t(key, values) as string;
}

export function resolvedLanguage(): Language {
  return resolveStoredLanguage(i18n.language);
}

/** Stores the choice under "endless-board:locale", then switches the catalogue. */
export function setLanguage(code: Language): void {
  const language = resolveStoredLanguage(code);
  try {
    globalThis.localStorage?.setItem(LOCALE_STORAGE_KEY, language);
  } catch {
    // Storage may be full or blocked; the switch still applies for this session.
  }
  void i18n.changeLanguage(language);
}

/** The resolved language; re-renders the calling view when it changes. */
export function useResolvedLanguage(): Language {
  const { i18n: instance } = useTranslation();
  return resolveStoredLanguage(instance.language);
}
