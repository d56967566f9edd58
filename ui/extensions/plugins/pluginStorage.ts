// Per-plug-in key-value storage: one object store per owner in its own database, added on
// first use. Uninstalling leaves it, so a reinstall finds its values again.
import { createDatabaseOpener } from '../../canvas-model/db/openSchemaDatabase';
import type { PluginStorageApi } from './pluginTypes';

export const pluginDatabaseName = 'endless-board-plugins';

const openPluginDb = createDatabaseOpener(pluginDatabaseName, []);
const stores = new Map<string, PluginStorageApi>();

export function pluginStorage(owner: string): PluginStorageApi {
  let api = stores.get(owner);
  if (!api) {
    const db = () => openPluginDb.withStore(owner);
    api = {
      async get(key) {
        const value: unknown = await (await db()).get(owner, key);
        return value === undefined ? null : value;
      },
      async set(key, value) {
        const tx = (await db()).transaction(owner, 'readwrite');
        await Promise.all([tx.store.put(value, key), tx.done]);
      },
      async remove(key) {
        const tx = (await db()).transaction(owner, 'readwrite');
        await Promise.all([tx.store.delete(key), tx.done]);
      },
    };
    stores.set(owner, api);
  }
  return api;
}
