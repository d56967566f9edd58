// The settings dialog as the header mounts it: a shell that watches the store, and loads the
// dialog's own chunk the first time it opens, so start-up carries none of it.
import { App as AntdApp } from 'antd';
import { useEffect, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';

import { useAiConfigStore } from '../../ai/aiConfigStore';

let loading: Promise<ComponentType> | null = null;
const loadFrame = () => {
  loading ??= import('./settingsChunk').then(
    (m) => m.SettingsDialogFrame,
    (error: unknown) => {
      loading = null; // the next opening tries again
      throw error;
    },
  );
  return loading;
};

export function SettingsDialog() {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const open = useAiConfigStore((s) => s.isConfigOpen);
  const [Frame, setFrame] = useState<ComponentType | null>(null);

  useEffect(() => {
    if (!open || Frame) return;
    let live = true;
    loadFrame().then(
      (loaded) => live && setFrame(() => loaded),
      () => {
        if (!live) return;
        useAiConfigStore.getState().setConfigDialogOpen(false);
        void message.error(t('common.pageLoadFailed'));
      },
    );
    return () => {
      live = false;
    };
  }, [open, Frame, message, t]);

  return Frame ? <Frame /> : null;
}
