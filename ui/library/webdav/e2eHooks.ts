// The suite reaches the WebDAV client from WebDriver (the settings tab's buttons are not built yet).
import { registerE2EHook } from '../../app/e2eHooks';

registerE2EHook('webdav', {
  request: (...args: Parameters<typeof import('./webdavRequest').webdavRequest>) =>
    import('./webdavRequest').then(async (m) => (await m.webdavRequest(...args)).status),
});
