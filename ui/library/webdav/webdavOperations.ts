// What the settings tab loads the first time it shows: the connection test and the sync.
export { testWebdavConnection } from './webdavClient';
export { syncWebdav, whenSyncSettled, type SyncProgress, type SyncResult } from './syncWebdav';
