// The manager's actions: each install or update asks the user to confirm the exact address
// first; one plug-in at a time carries the busy marker.
import { t } from '../../app/i18n';
import { messageOf } from '../../shell/bridge';
import { installPluginFromUrl, setPluginEnabled, uninstallPlugin, updatePluginFromSource } from '../plugins/pluginLifecycle';
import type { PluginRecord } from '../plugins/pluginTypes';
import { usePluginManagerUi } from './managerUiStore';
import { fetchPluginRegistry, type PluginRegistryEntry } from './registry';

export interface Notices {
  success(text: string): void;
  error(text: string): void;
}

/** Resolves true only when the user pressed the confirm button for this address. */
export type ConfirmAddress = (address: string, kind: 'install' | 'update') => Promise<boolean>;

const ui = () => usePluginManagerUi.getState();

async function busy<T>(id: string, run: () => Promise<T>): Promise<T> {
  ui().set({ busyId: id });
  try {
    return await run();
  } finally {
    // A later action on another plug-in has taken the marker over: leave it there.
    if (ui().busyId === id) ui().set({ busyId: null });
  }
}

export async function refreshRegistry(): Promise<void> {
  ui().set({ registryLoading: true, registryError: '' });
  try {
    ui().set({ registry: await fetchPluginRegistry() });
  } catch (error) {
    ui().set({ registryError: messageOf(error) });
  } finally {
    ui().set({ registryLoading: false });
  }
}

export async function installFromRegistry(entry: PluginRegistryEntry, confirm: ConfirmAddress, notices: Notices): Promise<void> {
  if (!(await confirm(entry.url, 'install'))) return;
  await busy(entry.id, async () => {
    try {
      const module = await installPluginFromUrl(entry.url, { official: true });
      notices.success(t('canvas.plugins.installed', { name: module.name || module.id }));
    } catch (error) {
      notices.error(t('canvas.plugins.installFailed', { error: messageOf(error) }));
    }
  });
}

export async function installFromAddress(confirm: ConfirmAddress, notices: Notices): Promise<void> {
  const address = ui().address.trim();
  if (!address) return;
  if (!(await confirm(address, 'install'))) return;
  ui().set({ installing: true });
  try {
    const module = await installPluginFromUrl(address);
    notices.success(t('canvas.plugins.installedPlugin', { name: module.name || module.id }));
    ui().set({ address: '' });
  } catch (error) {
    notices.error(t('canvas.plugins.installFailed', { error: messageOf(error) }));
  } finally {
    ui().set({ installing: false });
  }
}

export async function updateRecord(record: PluginRecord, confirm: ConfirmAddress, notices: Notices): Promise<void> {
  if (!(await confirm(record.url, 'update'))) return;
  await busy(record.id, async () => {
    try {
      await updatePluginFromSource(record);
      notices.success(t('canvas.plugins.updated'));
    } catch (error) {
      notices.error(messageOf(error));
    }
  });
}

export async function switchRecord(record: PluginRecord, enabled: boolean, notices: Notices): Promise<void> {
  await busy(record.id, async () => {
    try {
      await setPluginEnabled(record, enabled);
      notices.success(t(enabled ? 'canvas.plugins.enabled' : 'canvas.plugins.disabled'));
    } catch (error) {
      notices.error(messageOf(error));
    }
  });
}

export function removeRecord(id: string): void {
  uninstallPlugin(id);
}
