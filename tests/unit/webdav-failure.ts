import { WebdavError } from '../../ui/library/webdav/webdavRequest';

/** The WebDAV failure `work` ends with; anything else fails the test. */
export async function webdavFailureOf(work: Promise<unknown>): Promise<WebdavError> {
  const error = await work.then(
    () => undefined,
    (e: unknown) => e,
  );
  if (!(error instanceof WebdavError)) throw new Error(`expected a WebDAV failure, got ${String(error)}`);
  return error;
}
