// The drawer that adds or edits one user source; it works on a copy until Save passes its checks.
import { App as AntdApp, Button, Drawer, Input, Switch } from 'antd';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { checkSourceDraft } from './sourceTabRules';
import type { PromptSource } from './types';

export const sourceFormatSample = JSON.stringify(
  [
    {
      id: 'product-photo-1',
      title: 'Product photo',
      prompt: 'Generate a professional product photo on a white background',
      description: '',
      coverUrl: '',
      referenceImageUrls: [],
      tags: ['product', 'photography'],
    },
  ],
  null,
  2,
);

export interface PromptSourceEditorProps {
  open: boolean;
  source: PromptSource | null;
  onSave(source: PromptSource): void;
  onClose(): void;
}

export function PromptSourceEditor({ open, source, onSave, onClose }: PromptSourceEditorProps) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [draft, setDraft] = useState<PromptSource | null>(source);

  // A fresh copy each time the drawer opens: an abandoned edit leaves nothing behind.
  useEffect(() => {
    if (open) setDraft(source ? { ...source } : null);
  }, [open, source]);

  const set = <K extends keyof PromptSource>(key: K, value: PromptSource[K]) => setDraft((d) => (d ? { ...d, [key]: value } : d));

  const save = () => {
    if (!draft) return;
    const checked = checkSourceDraft(draft);
    if ('error' in checked) {
      void message.warning(t(checked.error));
      return;
    }
    onSave(checked.source);
    onClose();
  };

  return (
    <Drawer
      open={open}
      width={560}
      onClose={onClose}
      destroyOnHidden
      title={source?.name ? t('config.promptSources.editor.editTitle') : t('config.promptSources.editor.addTitle')}
      extra={
        <div className="flex gap-2">
          <Button onClick={onClose}>{t('common.cancel')}</Button>
          <Button type="primary" onClick={save} data-source-editor-save>
            {t('common.save')}
          </Button>
        </div>
      }
    >
      {draft && (
        <div className="flex flex-col gap-4" data-source-editor data-canvas-shortcuts-ignore>
          <label className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">{t('config.promptSources.editor.name')}</span>
            <Input value={draft.name} placeholder={t('config.promptSources.editor.namePlaceholder')} onChange={(e) => set('name', e.target.value)} data-source-field="name" />
          </label>
          <label className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">JSON URL</span>
            <Input value={draft.url} placeholder="https://example.com/prompts.json" onChange={(e) => set('url', e.target.value)} data-source-field="url" />
          </label>
          <label className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">{t('config.promptSources.editor.homepage')}</span>
            <Input value={draft.homepage} placeholder="https://example.com/prompts" onChange={(e) => set('homepage', e.target.value)} data-source-field="homepage" />
          </label>
          <label className="flex items-center gap-3">
            <Switch checked={draft.enabled} onChange={(checked) => set('enabled', checked)} data-source-field="enabled" />
            <span className="text-sm">{t('config.promptSources.editor.enabled')}</span>
          </label>
          <div className="flex flex-col gap-1.5">
            <div className="text-sm font-medium">{t('config.promptSources.editor.jsonFormat')}</div>
            <pre className="overflow-x-auto rounded-lg bg-muted p-3 font-mono text-xs leading-relaxed">{sourceFormatSample}</pre>
          </div>
        </div>
      )}
    </Drawer>
  );
}
