// The start of the plug-in system, once per page load: after the page's own credential reads
// have settled and the host has closed further reads, the stored plug-ins load side by side.
import { useSessionStore } from '../../account/sessionStore';
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { useAgentStore } from '../agentStore';
import { closeSecretReads, enterPlugin, leavePlugin, takeFrozenPlugin } from '../pluginGuard';
import { importPrologue } from './importPrologue';
import { setPluginEntryHooks } from './pluginEvents';
import { discoverLocalPlugins, fetchLocalPluginIndex, loadEnabledRecord } from './pluginLifecycle';
import { setImportGate } from './pluginModules';
import { usePluginNotices } from './pluginNotices';
import { usePluginStore } from './pluginStore';

let started: Promise<void> | null = null;

/** What must have settled before any plug-in code runs: every read of a kept credential. The
 * session's check with the account service comes after its read and is not waited for. */
export function pageCredentialReads(): Promise<unknown> {
  return Promise.allSettled([useSessionStore.getState().savedSessionRead(), useAiConfigStore.webdavPasswordReady, useAgentStore.tokenLoaded]);
}

let readsClosed: Promise<void> | null = null;
const closeReadsOnce = () => (readsClosed ??= closeReads());
setImportGate(closeReadsOnce);

async function closeReads(): Promise<void> {
  await pageCredentialReads();
  try {
    await closeSecretReads();
  } catch (error) {
    // Outside the shell there is no host to close them; inside, the failure is worth a line.
    console.warn('[plugin] secret reads stay open', error);
  }
}

export async function loadEnabledPlugins(): Promise<void> {
  await Promise.all(
    usePluginStore
      .getState()
      .plugins.filter((p) => p.enabled)
      .map((record) =>
        loadEnabledRecord(record).catch((error) => {
          console.error(`[plugin] Failed to load: ${record.id}`, error);
        }),
      ),
  );
}

async function run(): Promise<void> {
  setPluginEntryHooks({ enter: enterPlugin, leave: leavePlugin, importPrologue });
  const frozen = takeFrozenPlugin();
  // Neither the index nor the stored texts' check runs plug-in code: both go on while the reads
  // close, and each import waits for the close (the import gate).
  const listing = fetchLocalPluginIndex();
  void closeReadsOnce();
  await usePluginStore.persistence.loaded;
  if (frozen) {
    const record = frozen.id ? usePluginStore.getState().plugins.find((p) => p.id === frozen.id || p.url === frozen.id) : undefined;
    if (record) {
      usePluginStore.getState().setEnabled(record.id, false);
      usePluginNotices.getState().show({ kind: 'disabled', name: record.name });
    } else {
      // Which plug-in froze is unknown: none runs until the user starts them.
      usePluginNotices.getState().show({ kind: 'paused', start: () => void startNow() });
      return;
    }
  }
  await startNow(listing);
}

async function startNow(listing?: Promise<unknown[] | null>): Promise<void> {
  await discoverLocalPlugins(undefined, listing);
  await loadEnabledPlugins();
}

/** Called by every canvas mount; acts the first time only. The canvas never waits for it. */
export function startPlugins(): Promise<void> {
  started ??= run().catch((error) => console.error('[plugin] start-up failed', error));
  return started;
}
