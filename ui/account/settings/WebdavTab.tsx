// The WebDAV tab's settings: each field is written to the store as typed. The password goes to
// the credential store, never into the stored settings; its field waits until it has been read
// back, so typing cannot race the stored value.
import { Input } from 'antd';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { selectWebdavPasswordLoaded, useAiConfigStore } from '../../ai/aiConfigStore';
import type { WebdavSettings } from '../../ai/types';
import { useResolvedLanguage } from '../../app/i18n';
import { SettingsField } from './SettingsField';
import { formatSyncTime } from './settingsRules';


export function WebdavTab({ children }: { children?: ReactNode }) {
  const { t } = useTranslation();
  const language = useResolvedLanguage();
  const webdav = useAiConfigStore((s) => s.webdav);
  const passwordLoaded = useAiConfigStore(selectWebdavPasswordLoaded);
  const update = (key: keyof WebdavSettings, value: string) => useAiConfigStore.getState().updateWebdavConfig(key, value);

  return (
    <section data-webdav className="flex flex-col gap-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0 flex-1">
          <h3 className="m-0 text-base font-semibold">{t('config.webdav.title')}</h3>
          <p className="m-0 mt-1 text-sm text-muted-foreground">{t('config.webdav.description')}</p>
        </div>
        <span data-webdav-last-synced className="shrink-0 text-xs text-muted-foreground">
          {webdav.lastSyncedAt ? t('config.webdav.lastSynced', { time: formatSyncTime(webdav.lastSyncedAt, language) }) : t('config.webdav.neverSynced')}
        </span>
      </div>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <SettingsField label={t('config.webdav.url')}>
          <Input
            data-webdav-field="url"
            aria-label={t('config.webdav.url')}
            placeholder="https://dav.example.com/remote.php/dav/files/me"
            value={webdav.url}
            onChange={(e) => update('url', e.target.value)}
          />
        </SettingsField>
        <SettingsField label={t('config.webdav.directory')} help={t('config.webdav.directoryDescription', { manifest: 'manifest.json' })}>
          <Input
            data-webdav-field="directory"
            aria-label={t('config.webdav.directory')}
            placeholder="endless-board"
            value={webdav.directory}
            onChange={(e) => update('directory', e.target.value)}
          />
        </SettingsField>
        <SettingsField label={t('config.webdav.username')}>
          <Input
            data-webdav-field="username"
            aria-label={t('config.webdav.username')}
            autoComplete="username"
            value={webdav.username}
            onChange={(e) => update('username', e.target.value)}
          />
        </SettingsField>
        <SettingsField label={t('config.webdav.password')}>
          <Input.Password
            data-webdav-field="password"
            aria-label={t('config.webdav.password')}
            autoComplete="current-password"
            disabled={!passwordLoaded}
            value={webdav.password}
            onChange={(e) => update('password', e.target.value)}
          />
        </SettingsField>
      </div>
      {children}
    </section>
  );
}
