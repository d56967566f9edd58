// The prompt-source tab: the list of sources with their status, the editor, the content viewer
// and the schedule. Data and refreshing belong to the prompt-source modules; this only calls them.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { App as AntdApp, Button, Select } from 'antd';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useResolvedLanguage } from '../../app/i18n';
import { invalidatePromptQueries } from './invalidatePromptQueries';
import { PromptSourceContentDialog } from './PromptSourceContentDialog';
import { PromptSourceEditor } from './PromptSourceEditor';
import { PromptSourceRow } from './PromptSourceRow';
import { usePromptSourceStore } from './promptSourceStore';
import { readPromptSourceStatuses } from './promptStatuses';
import { refreshAllPromptSources, refreshPromptSourceById } from './refreshPromptSource';
import { formatSourceTime, intervalLabelKey } from './sourceTabRules';
import { promptRefreshIntervals, type PromptSource } from './types';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === 'string' ? error : '');

export function PromptSourcesSettings() {
  const { t } = useTranslation();
  const language = useResolvedLanguage();
  const { message, modal } = AntdApp.useApp();
  const client = useQueryClient();
  const { sources, schedule, addSource, saveSource, removeSource, toggleSource, updateSchedule } = usePromptSourceStore();
  const statuses = useQuery({ queryKey: ['prompt-source-statuses'], queryFn: readPromptSourceStatuses });

  const [editing, setEditing] = useState<PromptSource | null>(null);
  const [viewingId, setViewingId] = useState('');
  const [refreshingId, setRefreshingId] = useState('');
  const [refreshingAll, setRefreshingAll] = useState(false);
  const invalidate = () => invalidatePromptQueries(client);

  const refreshOne = async (source: PromptSource) => {
    setRefreshingId(source.id);
    try {
      const result = await refreshPromptSourceById(source.id);
      await invalidate();
      void message.success(t('config.promptSources.refreshed', { count: result.count, name: source.name }));
    } catch (error) {
      await client.invalidateQueries({ queryKey: ['prompt-source-statuses'] });
      void message.error(messageOf(error) || t('config.promptSources.refreshFailedCached'));
    } finally {
      setRefreshingId('');
    }
  };

  const refreshAll = async () => {
    setRefreshingAll(true);
    try {
      const summary = await refreshAllPromptSources().finally(() => updateSchedule('lastFetchedAt', new Date().toISOString()));
      await invalidate();
      if (summary.failureCount > 0) {
        void message.warning(t('config.promptSources.refreshPartial', { success: summary.successCount, failed: summary.failureCount }));
      } else {
        void message.success(t('config.promptSources.refreshAllSuccess', { sources: summary.successCount, total: summary.total }));
      }
    } catch (error) {
      await invalidate();
      void message.error(messageOf(error) || t('config.promptSources.refreshFailed'));
    } finally {
      setRefreshingAll(false);
    }
  };

  const confirmDelete = (source: PromptSource) => {
    modal.confirm({
      title: t('config.promptSources.deleteTitle', { name: source.name }),
      content: t('config.promptSources.deleteDescription'),
      okText: t('common.delete'),
      okButtonProps: { danger: true },
      cancelText: t('common.cancel'),
      onOk: async () => {
        removeSource(source.id);
        await invalidate();
      },
    });
  };

  const viewing = sources.find((s) => s.id === viewingId) ?? null;

  return (
    <div className="flex flex-col gap-6" data-prompt-sources-settings data-canvas-shortcuts-ignore>
      <section className="space-y-3">
        <div className="flex justify-end">
          <Button type="primary" icon={<Plus size={14} />} onClick={() => setEditing(addSource())} data-source-add>
            {t('config.promptSources.add')}
          </Button>
        </div>
        <ul className="rounded-lg border border-border">
          {sources.map((source) => (
            <PromptSourceRow
              key={source.id}
              source={source}
              status={statuses.data?.[source.id]}
              refreshing={refreshingId === source.id}
              onToggle={(enabled) => {
                toggleSource(source.id, enabled);
                void invalidate();
              }}
              onView={() => setViewingId(source.id)}
              onRefresh={() => void refreshOne(source)}
              onEdit={() => setEditing(source)}
              onDelete={() => confirmDelete(source)}
            />
          ))}
        </ul>
      </section>

      <section className="space-y-3 rounded-lg border border-border p-4" data-source-schedule>
        <h3 className="text-sm font-semibold">{t('config.promptSources.schedule')}</h3>
        <div className="flex flex-wrap items-center gap-3">
          <span className="text-sm">{t('config.promptSources.interval')}</span>
          <Select
            style={{ width: 192 }}
            value={schedule.intervalMinutes}
            onChange={(minutes: number) => updateSchedule('intervalMinutes', minutes)}
            options={promptRefreshIntervals.map((minutes) => ({ value: minutes, label: t(intervalLabelKey(minutes)) }))}
            labelRender={() => t(intervalLabelKey(schedule.intervalMinutes))}
            data-source-interval
          />
          <Button type="primary" loading={refreshingAll} onClick={() => void refreshAll()} data-source-refresh-all>
            {t('config.promptSources.refreshAll')}
          </Button>
          <span className="text-xs text-muted-foreground" data-source-last-fetched>
            {schedule.lastFetchedAt
              ? t('config.promptSources.lastFetched', { time: formatSourceTime(schedule.lastFetchedAt, language) })
              : t('config.promptSources.neverScheduled')}
          </span>
        </div>
        <p className="text-xs text-muted-foreground">{t('config.promptSources.scheduleDescription')}</p>
      </section>

      <PromptSourceEditor
        open={!!editing}
        source={editing}
        onClose={() => setEditing(null)}
        onSave={(source) => {
          saveSource(source);
          void invalidate();
        }}
      />
      <PromptSourceContentDialog source={viewing} onClose={() => setViewingId('')} />
    </div>
  );
}
