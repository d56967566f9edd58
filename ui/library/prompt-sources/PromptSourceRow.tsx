// One row of the source list: switch, name, link, count, status and the row's actions.
import { App as AntdApp, Button, Switch, Tag, Tooltip } from 'antd';
import { ExternalLink } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { useResolvedLanguage } from '../../app/i18n';
import { openExternalPage } from '../../shell/opener';
import { formatSourceTime, sourceStatusBadge } from './sourceTabRules';
import type { PromptSource, PromptSourceStatus } from './types';

const toneColor = { error: 'error', success: 'success', default: 'default' } as const;

/**
 * Opens through the app's opener, so the desktop shell hands it to the system browser; a refusal
 * (the shell opens https only) is shown, where a plain new-window link would lose it. A button,
 * not a link, so the shell's own link handling never opens it a second time.
 */
function SourceLink({ address }: { address: string }) {
  const { message } = AntdApp.useApp();
  return (
    <button
      type="button"
      title={address}
      className="inline-flex min-w-0 max-w-full items-center gap-1 text-left text-xs text-foreground hover:underline"
      data-source-link={address}
      onClick={() => {
        openExternalPage(address).catch((error: unknown) => void message.error(error instanceof Error && error.message ? error.message : String(error)));
      }}
    >
      <span className="truncate">{address}</span>
      <ExternalLink size={12} className="shrink-0" aria-hidden />
    </button>
  );
}

export interface PromptSourceRowProps {
  source: PromptSource;
  status: PromptSourceStatus | undefined;
  refreshing: boolean;
  onToggle(enabled: boolean): void;
  onView(): void;
  onRefresh(): void;
  onEdit(): void;
  onDelete(): void;
}

export function PromptSourceRow({ source, status, refreshing, onToggle, onView, onRefresh, onEdit, onDelete }: PromptSourceRowProps) {
  const { t } = useTranslation();
  const language = useResolvedLanguage();
  const badge = sourceStatusBadge(status);
  const tag = (
    <Tag color={toneColor[badge.tone]} className="m-0" data-source-status={badge.tone}>
      {t(badge.labelKey)}
    </Tag>
  );

  return (
    <li className="flex flex-wrap items-center gap-3 border-b border-border px-4 py-3 last:border-b-0" data-prompt-source={source.id}>
      <Switch size="small" checked={source.enabled} onChange={onToggle} data-source-toggle />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium" data-source-name>
            {source.name}
          </span>
          {source.builtIn && <Tag className="m-0">{t('config.promptSources.builtIn')}</Tag>}
          <span className="text-xs text-muted-foreground" data-source-count>
            {t('config.promptSources.itemCount', { count: status?.count ?? 0 })}
          </span>
        </div>
        <SourceLink address={source.homepage || source.url} />
        <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
          {badge.tooltip ? <Tooltip title={badge.tooltip}>{tag}</Tooltip> : tag}
          <span>
            {status?.lastSuccessAt
              ? t('config.promptSources.lastSuccess', { time: formatSourceTime(status.lastSuccessAt, language) })
              : t('config.promptSources.neverFetched')}
          </span>
        </div>
      </div>
      <div className="flex flex-wrap gap-2">
        <Button size="small" onClick={onView} data-source-view>
          {t('config.promptSources.view')}
        </Button>
        <Button size="small" loading={refreshing} onClick={onRefresh} data-source-refresh>
          {t('config.promptSources.refresh')}
        </Button>
        {!source.builtIn && (
          <>
            <Button size="small" onClick={onEdit} data-source-edit>
              {t('config.promptSources.edit')}
            </Button>
            <Button size="small" danger onClick={onDelete} data-source-delete>
              {t('common.delete')}
            </Button>
          </>
        )}
      </div>
    </li>
  );
}
