import { QueryClientProvider } from '@tanstack/react-query';
import { App as AntdApp, ConfigProvider } from 'antd';
import enUS from 'antd/locale/en_US';
import zhCN from 'antd/locale/zh_CN';
import dayjs from 'dayjs';
import 'dayjs/locale/zh-cn';
import { useEffect, useMemo, type ReactNode } from 'react';

import { KeyringWaitNotice } from '../account/KeyringWaitNotice';
import { UpdateDialog } from '../account/updates/UpdateDialog';
import { setSaveFailureNotice, setStoreWarningNotice } from '../canvas-model/persist/saveNotice';
import { t, useResolvedLanguage } from './i18n';
import { onCredentialStoreUnavailable } from '../shell/secrets';
import { queryClient } from './queryClient';
import { applyDocumentTheme, useThemeStore } from './theme/themeStore';
import { buildUiTheme } from './theme/uiTheme';
import { dismissTooltips } from './tooltip/tooltipDismissal';

/** Shows store save failures as error toasts while the providers are mounted. */
function SaveFailureNotice() {
  const { message } = AntdApp.useApp();
  useEffect(() => {
    setSaveFailureNotice((text) => void message.error(text));
    return () => setSaveFailureNotice(null);
  }, [message]);
  return null;
}

/** Store warnings (stored projects that could not be read) as notices that stay until closed. */
function StoreWarningNotice() {
  const { notification } = AntdApp.useApp();
  useEffect(() => {
    setStoreWarningNotice((text) => void notification.warning({ message: text, duration: 0 }));
    return () => setStoreWarningNotice(null);
  }, [notification]);
  return null;
}

/** Tells the user once when sign-in and other secrets cannot outlive this run. */
function CredentialStoreNotice() {
  const { notification } = AntdApp.useApp();
  useEffect(
    () => onCredentialStoreUnavailable(() => void notification.warning({ message: t('common.credentialStoreUnavailable') })),
    [notification],
  );
  return null;
}

// The widget set would split a two-character Chinese label ("选 择"); labels keep their own spacing.
const buttonConfig = { autoInsertSpace: false } as const;

export function AppProviders({ children }: { children: ReactNode }) {
  const theme = useThemeStore((s) => s.theme);
  const language = useResolvedLanguage();
  const dark = theme === 'dark';
  const uiTheme = useMemo(() => buildUiTheme(dark), [dark]);

  // What a tooltip pointed at is drawn anew in the other theme or language.
  useEffect(() => dismissTooltips(), [theme, language]);

  useEffect(() => {
    applyDocumentTheme(theme);
  }, [theme]);

  useEffect(() => {
    const root = document.documentElement;
    root.lang = language;
    document.title = t('meta.title');
    const description = document.querySelector('meta[name="description"]');
    if (description) description.setAttribute('content', t('meta.description'));
    dayjs.locale(language === 'zh-CN' ? 'zh-cn' : 'en');
  }, [language]);

  return (
    <ConfigProvider locale={language === 'zh-CN' ? zhCN : enUS} theme={uiTheme} button={buttonConfig}>
      <AntdApp>
        <SaveFailureNotice />
        <CredentialStoreNotice />
        <KeyringWaitNotice />
        <StoreWarningNotice />
        <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>
        <UpdateDialog />
      </AntdApp>
    </ConfigProvider>
  );
}
