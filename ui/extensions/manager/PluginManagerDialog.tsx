// The plug-in manager: official registry, local discovery and plug-ins by address. Its own chunk;
// its state lives in the manager store, outside this component.
import { Alert, App as AntdApp, Button, Input, Modal, Tabs, type ButtonProps } from 'antd';
import { AlertTriangle, RefreshCw } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { usePluginStore } from '../plugins/pluginStore';
import { usePluginManagerUi } from './managerUiStore';
import { installFromAddress, installFromRegistry, refreshRegistry, removeRecord, switchRecord, updateRecord, type ConfirmAddress, type Notices } from './pluginActions';
import { RecordRow, RegistryRow, type RecordHandlers } from './PluginRows';

type TabKey = 'official' | 'local' | 'thirdParty';

function useConfirmAddress(): ConfirmAddress {
  const { modal } = AntdApp.useApp();
  const { t } = useTranslation();
  return (address, kind) =>
    new Promise<boolean>((resolve) => {
      modal.confirm({
        title: t('canvas.plugins.confirmTitle'),
        icon: <AlertTriangle size={20} aria-hidden className="mr-2 shrink-0 text-amber-500" />,
        width: 520,
        content: (
          <div data-plugin-confirm className="flex flex-col gap-2">
            <p>{t('canvas.plugins.warning')}</p>
            <code data-plugin-confirm-address className="block select-all break-all rounded bg-black/5 px-2 py-1 text-xs dark:bg-white/10">
              {address}
            </code>
          </div>
        ),
        okText: t(kind === 'update' ? 'canvas.plugins.updateFromSource' : 'canvas.plugins.install'),
        okButtonProps: { 'data-plugin-confirm-ok': '' } as ButtonProps,
        cancelText: t('canvas.editors.cancel'),
        cancelButtonProps: { 'data-plugin-confirm-cancel': '' } as ButtonProps,
        onOk: () => resolve(true),
        onCancel: () => resolve(false),
      });
    });
}

function OfficialTab({ confirm, notices, handlers }: { confirm: ConfirmAddress; notices: Notices; handlers: RecordHandlers }) {
  const { t } = useTranslation();
  const { registry, registryLoading, registryError } = usePluginManagerUi();
  const records = usePluginStore((s) => s.plugins);
  let body;
  if (registryError) {
    body = (
      <div data-plugin-registry-error className="rounded-lg border border-red-400/60 px-3 py-2 text-sm text-red-500">
        {t('canvas.plugins.loadFailed', { error: registryError })}
      </div>
    );
  } else if (registryLoading && registry.length === 0) body = <div className="py-6 text-center text-sm opacity-70">{t('canvas.plugins.loadingOfficial')}</div>;
  else if (registry.length === 0) body = <div data-plugin-empty className="py-6 text-center text-sm opacity-70">{t('canvas.plugins.noOfficial')}</div>;
  else {
    body = (
      <div className="flex flex-col gap-2 overflow-y-auto" style={{ maxHeight: '46vh' }}>
        {registry.map((entry) => (
          <RegistryRow key={entry.id} entry={entry} record={records.find((r) => r.id === entry.id)} handlers={handlers} onInstall={() => void installFromRegistry(entry, confirm, notices)} />
        ))}
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm opacity-70">{t('canvas.plugins.officialDescription')}</span>
        <Button
          data-plugin-refresh
          size="small"
          disabled={registryLoading}
          icon={<RefreshCw size={14} aria-hidden className={registryLoading ? 'animate-spin' : undefined} />}
          onClick={() => void refreshRegistry()}
        >
          {t('canvas.plugins.refresh')}
        </Button>
      </div>
      {body}
    </div>
  );
}

function AddressTab({ confirm, notices, handlers }: { confirm: ConfirmAddress; notices: Notices; handlers: RecordHandlers }) {
  const { t } = useTranslation();
  const address = usePluginManagerUi((s) => s.address);
  const installing = usePluginManagerUi((s) => s.installing);
  const plugins = usePluginStore((s) => s.plugins);
  const own = useMemo(() => plugins.filter((p) => !p.local && !p.official), [plugins]);
  const install = () => void installFromAddress(confirm, notices);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex gap-2">
        <Input
          data-plugin-address
          data-canvas-shortcuts-ignore
          allowClear
          value={address}
          placeholder={t('canvas.plugins.urlPlaceholder')}
          onChange={(e) => usePluginManagerUi.getState().set({ address: e.target.value })}
          onPressEnter={install}
        />
        <Button data-plugin-address-install type="primary" loading={installing} onClick={install}>
          {t('canvas.plugins.install')}
        </Button>
      </div>
      {own.length === 0 ? (
        <div className="py-6 text-center text-sm opacity-70">{t('canvas.plugins.noThirdParty')}</div>
      ) : (
        <div className="flex flex-col gap-2 overflow-y-auto" style={{ maxHeight: '42vh' }}>
          {own.map((record) => (
            <RecordRow key={record.id} record={record} handlers={handlers} />
          ))}
        </div>
      )}
    </div>
  );
}

export default function PluginManagerDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const confirm = useConfirmAddress();
  const [tab, setTab] = useState<TabKey>('official');
  const plugins = usePluginStore((s) => s.plugins);
  const locals = useMemo(() => plugins.filter((p) => p.local), [plugins]);
  const notices: Notices = { success: (text) => void message.success(text), error: (text) => void message.error(text) };
  const handlers: RecordHandlers = {
    onSwitch: (record, enabled) => void switchRecord(record, enabled, notices),
    onUpdate: (record) => void updateRecord(record, confirm, notices),
    onUninstall: removeRecord,
  };

  // An empty list is asked for once per opening; Refresh asks again at any time.
  const askedThisOpening = useRef(false);
  useEffect(() => {
    if (!open) {
      askedThisOpening.current = false;
      return;
    }
    const { registry, registryLoading, registryError } = usePluginManagerUi.getState();
    if (askedThisOpening.current || registry.length > 0 || registryLoading || registryError) return;
    askedThisOpening.current = true;
    void refreshRegistry();
  }, [open]);
  const shownTab = tab === 'local' && locals.length === 0 ? 'official' : tab;

  const items = [
    { key: 'official', label: <span data-plugin-tab="official">{t('canvas.plugins.official')}</span>, children: <OfficialTab confirm={confirm} notices={notices} handlers={handlers} /> },
    ...(locals.length > 0
      ? [
          {
            key: 'local',
            label: <span data-plugin-tab="local">{t('canvas.plugins.local')}</span>,
            children: (
              <div className="flex flex-col gap-2 overflow-y-auto" style={{ maxHeight: '52vh' }}>
                {locals.map((record) => (
                  <RecordRow key={record.id} record={record} handlers={handlers} switchOnly />
                ))}
              </div>
            ),
          },
        ]
      : []),
    { key: 'thirdParty', label: <span data-plugin-tab="thirdParty">{t('canvas.plugins.thirdParty')}</span>, children: <AddressTab confirm={confirm} notices={notices} handlers={handlers} /> },
  ];

  return (
    <Modal open={open} title={t('canvas.plugins.title')} width={640} centered footer={null} onCancel={onClose} destroyOnClose={false}>
      <div data-plugin-manager data-canvas-no-zoom data-canvas-shortcuts-ignore className="flex flex-col gap-3">
        <Alert type="warning" showIcon icon={<AlertTriangle size={16} aria-hidden />} message={t('canvas.plugins.warning')} className="!border-amber-400 !bg-amber-50 dark:!bg-amber-500/10" />
        <Tabs activeKey={shownTab} onChange={(key) => setTab(key as TabKey)} items={items} />
      </div>
    </Modal>
  );
}
