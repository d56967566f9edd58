// A large file comes down in ranges, each body read whole by the engine: the page then holds
// one piece per download at a time, where reading one long body in script left every chunk it
// had passed on as garbage until the collector came round.
import type { WebdavTarget } from './webdavAddress';
import { deadlineAfter, discardBody, readBodyWithin, throwWebdavResponseError, webdavError, WebdavError, webdavLimits, webdavRequest } from './webdavRequest';

/** A body read by the engine within the body limit. */
async function engineBodyWithin(response: Response, limitMs: number): Promise<Blob> {
  const { deadline, clear } = deadlineAfter(limitMs);
  let blob: Blob | null;
  try {
    blob = await Promise.race([response.blob(), deadline]);
  } catch (error) {
    if (error instanceof TypeError) throw webdavError('connectionFailed');
    throw error;
  } finally {
    clear();
  }
  if (!blob) throw webdavError('downloadTimeout');
  return blob;
}

/**
 * The file at `url`, expected to hold `total` bytes, asked for a piece at a time. `null` when it
 * is missing; 'whole' when the share refused the first ranged request outright (its cross-origin
 * rules may not allow the header), so the caller asks once more without it. A piece that comes
 * short ends the download, and a file longer than expected comes one byte longer: either way the
 * caller sees the size differ from the one expected.
 */
export async function webdavGetInPieces(settings: WebdavTarget, url: string, total: number): Promise<Blob | null | 'whole'> {
  const pieceBytes = webdavLimits.pieceBytes;
  const parts: Blob[] = [];
  let type = '';
  for (let start = 0; start < total; start += pieceBytes) {
    // The last piece asks for one byte past the expected end: a file that has grown since its
    // manifest was written then comes out longer than expected, not cut to look complete.
    const end = start + pieceBytes >= total ? total : start + pieceBytes - 1;
    let response: Response;
    try {
      response = await webdavRequest(settings, url, { method: 'GET', headers: { Range: `bytes=${start}-${end}` } });
    } catch (error) {
      if (start === 0 && error instanceof WebdavError && error.key === 'connectionFailed') return 'whole';
      throw error;
    }
    if (response.status === 404) {
      discardBody(response);
      return null;
    }
    // Shorter than the manifest says.
    if (response.status === 416) {
      discardBody(response);
      break;
    }
    if (response.status < 200 || response.status > 299) await throwWebdavResponseError(response, 'downloadFailed');
    // A share that ignores ranges sends the whole file.
    if (response.status !== 206) return readBodyWithin(response, webdavLimits.bodyMs, () => webdavError('downloadTimeout'));
    const part = await engineBodyWithin(response, webdavLimits.bodyMs);
    type ||= part.type;
    parts.push(part);
    if (part.size !== end - start + 1) break;
  }
  return new Blob(parts, { type });
}
