import { describe, expect, it } from 'vitest';

import { finishedLogWinsTie, mergeById, timestampOf } from './mergeById';
import { runLimited } from './runLimited';
import { syncFilePath, trustedRemotePath } from './syncPaths';
import { formatTransferSize } from './transferSize';

const ids = (list: unknown[]) => list.map((e) => (e as { id: string; v?: string }).id + ((e as { v?: string }).v ?? ''));

describe('mergeById', () => {
  it.each([
    ['the newer side wins either way', [{ id: 'a', v: 'L', t: 2 }, { id: 'b', v: 'L', t: 1 }], [{ id: 'a', v: 'R', t: 1 }, { id: 'b', v: 'R', t: 3 }], ['bR', 'aL']],
    ['a tie keeps ours', [{ id: 'a', v: 'L', t: 5 }], [{ id: 'a', v: 'R', t: 5 }], ['aL']],
    ['ids on one side only are all kept', [{ id: 'l', t: 1 }], [{ id: 'r', t: 2 }], ['r', 'l']],
    ['entries without an id, or with a blank or numeric one, drop out', [{ t: 9 }, { id: '', t: 9 }, { id: 7, t: 9 }], [null, 'text', { id: 'r', t: 1 }], ['r']],
    ['of two remote entries with one id the later counts', [], [{ id: 'a', v: '1', t: 1 }, { id: 'a', v: '2', t: 1 }], ['a2']],
    ['dates as texts, offsets and all', [{ id: 'a', v: 'L', t: '2026-01-01T10:00:00+02:00' }], [{ id: 'a', v: 'R', t: '2026-01-01T09:00:00Z' }], ['aR']],
    ['numbers beat junk, junk counts as 0', [{ id: 'a', t: 'soon' }, { id: 'b', t: { at: 3 } }, { id: 'c', t: 1 }], [], ['c', 'a', 'b']],
    ['equal times keep remote order, then new local ids in local order', [{ id: 'x', t: 0 }, { id: 'b', t: 0 }], [{ id: 'b', t: 0 }, { id: 'a', t: 0 }], ['b', 'a', 'x']],
  ])('%s', (_case, local, remote, expected) => {
    expect(ids(mergeById(local, remote, 't'))).toEqual(expected);
  });

  it.each([
    ['a finished remote copy beats our pending one', 'pending', 'success', 'R'],
    ['our finished copy beats a pending remote one', 'failed', 'pending', 'L'],
    ['two pending copies: ours', 'pending', 'pending', 'L'],
    ['two finished copies: ours', 'success', 'failed', 'L'],
  ])('logs on equal createdAt: %s', (_case, mine, theirs, winner) => {
    const merged = mergeById([{ id: 'a', v: 'L', createdAt: 5, status: mine }], [{ id: 'a', v: 'R', createdAt: 5, status: theirs }], 'createdAt', { localWinsTie: finishedLogWinsTie });
    expect(ids(merged)).toEqual([`a${winner}`]);
  });

  it.each([
    [1700000000000, 1700000000000],
    [Number.NaN, 0],
    ['2026-01-01T00:00:00.000Z', Date.UTC(2026, 0, 1)],
    ['1700000000000', 0],
    [null, 0],
    [undefined, 0],
  ])('reads %s as %s', (value, time) => expect(timestampOf(value)).toBe(time));
});

describe('the remote path of a stored file', () => {
  it.each([
    ['our own form', 'canvas/files/image_a.png', true],
    ['a name with dots inside', 'canvas/files/image_a.v2.png', true],
    ['a step up', 'canvas/files/..', false],
    ['a step up hidden by encoding', 'canvas/files/%2E%2E', false],
    ['an encoded separator', 'canvas/files/a%2Fb.png', false],
    ['a deeper folder', 'canvas/files/a/b.png', false],
    ['a backslash', 'canvas/files/a\\b.png', false],
    ['an absolute path', '/canvas/files/a.png', false],
    ['another domain', 'assets/files/a.png', false],
    ['a path out of the directory', '../canvas/files/a.png', false],
    ['the folder itself', 'canvas/files/', false],
    ['a padded name', 'canvas/files/a.png ', false],
    ['not a text', 42, false],
  ])('%s', (_case, path, trusted) => {
    expect(trustedRemotePath('canvas', path)).toBe(trusted ? path : undefined);
    expect(syncFilePath('canvas', 'image:a', 'image/png', path)).toBe(trusted ? path : 'canvas/files/image_a.png');
  });

  it.each([
    ['video:v', 'video/webm', 'canvas/files/video_v.webm'],
    ['audio:a', 'audio/ogg', 'canvas/files/audio_a.bin'],
    ['image:i', '', 'canvas/files/image_i.png'],
    ['file:a/b', 'application/pdf', 'canvas/files/file_a_b.bin'],
  ])('computes %s (%s) as %s', (key, type, path) => expect(syncFilePath('canvas', key, type)).toBe(path));
});

describe('formatTransferSize', () => {
  it.each([
    [0, '0B'],
    [1023, '1023B'],
    [1024, '1.0KB'],
    [1536, '1.5KB'],
    [1024 * 1024 - 1, '1024.0KB'],
    [1024 * 1024, '1.0MB'],
    [20 * 1024 * 1024 + 52429, '20.1MB'],
  ])('%s bytes read %s', (bytes, shown) => expect(formatTransferSize(bytes)).toBe(shown));
});

describe('runLimited', () => {
  it('keeps at most the limit in flight, takes items in order and keeps their places', async () => {
    let inFlight = 0;
    let most = 0;
    const started: number[] = [];
    const results = await runLimited([5, 1, 4, 2, 3], 3, async (item) => {
      started.push(item);
      most = Math.max(most, (inFlight += 1));
      await new Promise((r) => setTimeout(r, item * 3));
      inFlight -= 1;
      return item * 10;
    });
    expect(results).toEqual([50, 10, 40, 20, 30]);
    expect(started).toEqual([5, 1, 4, 2, 3]);
    expect(most).toBe(3);
  });

  it('takes no new items once one failed', async () => {
    const started: number[] = [];
    const run = runLimited([1, 2, 3, 4, 5], 2, async (item) => {
      started.push(item);
      if (item === 1) throw new Error('no');
      await new Promise((r) => setTimeout(r, 5));
    });
    await expect(run).rejects.toThrow('no');
    await new Promise((r) => setTimeout(r, 30));
    expect(started).toEqual([1, 2]);
  });
});
