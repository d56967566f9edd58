// The settings body shared by the dialog and the "/config" page: a header line and five tabs.
// Edits are stored as they are made; Done only closes and confirms.
import { App as AntdApp, Button, Tabs } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { PromptSourcesSettings } from '../../library/prompt-sources/PromptSourcesSettings';
import { StorageUsagePanel } from '../../library/storage/StorageUsagePanel';
import { AccountChannelsPanel } from './AccountChannelsPanel';
import { toConfigTab, type ConfigTab } from './configTabs';
import { PreferencesTab } from './PreferencesTab';
import { settlePreferenceFields } from './settlePreferences';
import { doneToastKey } from './settingsRules';
import { WebdavOperations } from './WebdavOperations';
import { WebdavTab } from './WebdavTab';

export interface SettingsPanelProps {
  showDoneButton?: boolean;
  initialTab?: ConfigTab;
}

/** Done: close, then confirm only when a channel can serve a run; the continue flag stays otherwise. */
export function finishSettings(notify: (text: string) => void): void {
  const store = useAiConfigStore.getState();
  settlePreferenceFields();
  store.setConfigDialogOpen(false);
  const key = doneToastKey(store.config, store.shouldPromptContinue);
  if (!key) return;
  notify(key);
  useAiConfigStore.getState().clearPromptContinue();
}

export function SettingsPanel({ showDoneButton = false, initialTab = 'channels' }: SettingsPanelProps) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [active, setActive] = useState<ConfigTab>(() => toConfigTab(initialTab));
  useEffect(() => setActive(toConfigTab(initialTab)), [initialTab]);
  const toChannels = () => setActive('channels');

  const items = [
    { key: 'channels', label: t('config.tabs.channels'), children: <AccountChannelsPanel /> },
    { key: 'preferences', label: t('config.tabs.preferences'), children: <PreferencesTab onMissingConfig={toChannels} /> },
    { key: 'prompt-sources', label: t('config.tabs.promptSources'), children: <PromptSourcesSettings /> },
    {
      key: 'webdav',
      label: 'WebDAV',
      children: (
        <WebdavTab>
          <WebdavOperations />
        </WebdavTab>
      ),
    },
    { key: 'local-storage', label: t('config.tabs.localStorage'), children: <StorageUsagePanel active={active === 'local-storage'} /> },
  ];

  return (
    <div data-settings-panel className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center justify-between gap-2 text-xs text-muted-foreground">
        <span>{t('config.fileSecurity')}</span>
        <span>Velmora 账号统一管理模型和渠道</span>
      </div>
      <Tabs activeKey={active} onChange={(key) => setActive(toConfigTab(key))} items={items} />
      {showDoneButton && (
        <div className="flex justify-end">
          <Button type="primary" data-settings-done onClick={() => finishSettings((key) => void message.success(t(key)))}>
            {t('common.done')}
          </Button>
        </div>
      )}
    </div>
  );
}
