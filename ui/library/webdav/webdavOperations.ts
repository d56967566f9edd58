// What the settings tab loads the first time it shows: the connection test and the sync.
export { testWebdavConnection } from './webdavClient';
export { syncWebdav, whenSyncSettled, type SyncProgress, type SyncResult } from './syncWebdav';

import { registerE2EHook } from '../../app/e2eHooks';
import { imageLogStore, videoLogStore } from '../../canvas-model/db/generationLogStore';
import { syncWebdav } from './syncWebdav';

registerE2EHook('webdavSync', { imageLogStore, videoLogStore, syncWebdav });
