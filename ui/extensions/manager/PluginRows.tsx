// The rows of the manager's lists. Every text from a registry or a module is shown as text.
import { Button, Popconfirm, Switch, Tooltip } from 'antd';
import { Puzzle, RefreshCw, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import type { PluginRecord } from '../plugins/pluginTypes';
import { usePluginManagerUi } from './managerUiStore';
import { isNewerVersion, type PluginRegistryEntry } from './registry';

export interface RecordHandlers {
  onSwitch(record: PluginRecord, enabled: boolean): void;
  onUpdate(record: PluginRecord): void;
  onUninstall(id: string): void;
}

function IconTile({ icon, dot }: { icon?: string; dot?: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="relative flex h-10 w-10 shrink-0 items-center justify-center rounded-lg bg-black/5 text-lg dark:bg-white/10">
      {icon ? <span className="max-w-full truncate">{icon}</span> : <Puzzle size={18} aria-hidden />}
      {dot && (
        <Tooltip title={t('canvas.plugins.newVersion')}>
          <span data-plugin-new-version className="absolute -right-0.5 -top-0.5 h-2.5 w-2.5 rounded-full" style={{ background: '#22c55e' }} />
        </Tooltip>
      )}
    </div>
  );
}

function Row({ id, tile, name, tag, detail, controls }: { id: string; tile: ReactNode; name: string; tag: string; detail: string; controls: ReactNode }) {
  return (
    <div data-plugin-row={id} className="flex items-center gap-3 rounded-lg border border-black/10 px-3 py-2 dark:border-white/10">
      {tile}
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="truncate font-medium">{name}</span>
          <span data-plugin-version className="shrink-0 rounded bg-black/5 px-1.5 text-xs dark:bg-white/10">
            {tag}
          </span>
        </div>
        <div className="truncate text-xs opacity-70">{detail}</div>
      </div>
      <div className="flex shrink-0 items-center gap-2">{controls}</div>
    </div>
  );
}

export function RecordControls({ record, handlers, highlighted = false, switchOnly = false }: { record: PluginRecord; handlers: RecordHandlers; highlighted?: boolean; switchOnly?: boolean }) {
  const { t } = useTranslation();
  const busy = usePluginManagerUi((s) => s.busyId === record.id);
  return (
    <>
      <Switch data-plugin-switch={record.id} size="small" checked={record.enabled} loading={busy} onChange={(on) => handlers.onSwitch(record, on)} />
      {!switchOnly && (
        <>
          <Tooltip title={t(highlighted ? 'canvas.plugins.upgradeAvailable' : 'canvas.plugins.updateFromSource')}>
            <Button
              data-plugin-update={record.id}
              data-highlighted={highlighted || undefined}
              size="small"
              type={highlighted ? 'primary' : 'default'}
              loading={busy}
              icon={<RefreshCw size={14} aria-hidden />}
              aria-label={t('canvas.plugins.updateFromSource')}
              onClick={() => handlers.onUpdate(record)}
            />
          </Tooltip>
          <Popconfirm title={t('canvas.plugins.uninstallTitle')} okText={t('canvas.plugins.uninstall')} cancelText={t('canvas.editors.cancel')} okButtonProps={{ danger: true }} onConfirm={() => handlers.onUninstall(record.id)}>
            <Tooltip title={t('canvas.plugins.uninstall')}>
              <Button data-plugin-uninstall={record.id} size="small" danger disabled={busy} icon={<Trash2 size={14} aria-hidden />} aria-label={t('canvas.plugins.uninstall')} />
            </Tooltip>
          </Popconfirm>
        </>
      )}
    </>
  );
}

export function RegistryRow({ entry, record, handlers, onInstall }: { entry: PluginRegistryEntry; record: PluginRecord | undefined; handlers: RecordHandlers; onInstall(): void }) {
  const { t } = useTranslation();
  const busy = usePluginManagerUi((s) => s.busyId === entry.id);
  const newer = !!record && isNewerVersion(record.version, entry.version);
  const tag = newer ? `v${record.version} → ${entry.version}` : `v${entry.version}`;
  return (
    <Row
      id={entry.id}
      tile={<IconTile icon={entry.icon} dot={newer} />}
      name={entry.name}
      tag={tag}
      detail={entry.description}
      controls={
        record ? (
          <RecordControls record={record} handlers={handlers} highlighted={newer} />
        ) : (
          <Button data-plugin-install={entry.id} size="small" type="primary" loading={busy} onClick={onInstall}>
            {t('canvas.plugins.install')}
          </Button>
        )
      }
    />
  );
}

export function RecordRow({ record, handlers, switchOnly }: { record: PluginRecord; handlers: RecordHandlers; switchOnly?: boolean }) {
  return (
    <Row
      id={record.id}
      tile={<IconTile />}
      name={record.name}
      tag={`v${record.version}`}
      detail={record.description || record.url}
      controls={<RecordControls record={record} handlers={handlers} switchOnly={switchOnly} />}
    />
  );
}
