import { beforeEach, describe, expect, it } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import { t } from '../../app/i18n';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { videoLogStore } from '../../canvas-model/db/generationLogStore';
import type { VideoGenerationLog } from '../../canvas-model/generationLogs';
import { createImageStore } from '../../canvas-model/media/imageStore';
import { createMediaStore } from '../../canvas-model/media/mediaStore';
import { setImageProbe } from '../../canvas-model/media/probes';
import { pngBlob, signatureProbe } from '../../canvas-model/media/testProbes';
import { buildVideoLog, relinkVideoLog, restoreVideoLog, stripVideoLogData } from './videoLogs';

const secret = 'sk-live-secret-0123456789';
const config = { ...defaultAiConfig(), apiKey: secret, model: 'ch::seedance-2.0', videoModel: 'ch::seedance-2.0', size: '1280x720', vquality: '720p', videoSeconds: '6' };

function pendingLog(): VideoGenerationLog {
  return buildVideoLog(
    {
      prompt: '一只猫在雨中的霓虹街道上慢慢走过镜头',
      model: 'ch::seedance-2.0',
      config,
      references: [
        { id: 'a', name: 'a.png', type: 'image/png', dataUrl: 'blob:velmora://localhost/a', storageKey: 'image:a' },
        { id: 'b', name: 'b.png', type: 'image/png', dataUrl: 'https://cdn.example/b.png' },
      ],
      durationMs: 0,
      status: 'pending',
      // A task as some client might hand it over, carrying more than a task holds.
      task: { id: 'video_1', provider: 'openai', model: 'ch::seedance-2.0', apiBaseUrl: 'https://gw.example/v1', apiKey: secret } as never,
    },
    Date.UTC(2026, 11, 17, 9, 5, 0),
  );
}

describe('building and storing a video log', () => {
  it('titles with the first 12 UTF-16 units and keeps the request settings of the run', () => {
    const log = pendingLog();
    expect(log.title).toBe('一只猫在雨中的霓虹街道上');
    expect(buildVideoLog({ ...log, config, status: 'pending', prompt: '🎬🎬🎬🎬🎬🎬🎬' }).title).toBe('🎬🎬🎬🎬🎬🎬');
    expect(buildVideoLog({ ...log, config, status: 'failed', prompt: '' }).title).toBe(t('workbench.untitled'));
    expect(log).toMatchObject({ size: '1280x720', resolution: '720', seconds: '6', durationMs: 0, status: 'pending' });
    expect(log.time).toMatch(/09:05:00|17:05:00|\d{2}:05:00/);
  });

  it('stores no object URL and no key: a key beside the task or in the settings never reaches the record', async () => {
    const stored = stripVideoLogData({ ...pendingLog(), video: { id: 'v', url: 'blob:velmora://localhost/v', storageKey: 'video:v', durationMs: 9, width: 64, height: 64, bytes: 10, mimeType: 'video/mp4' } });
    expect(stored.references.map((r) => r.dataUrl)).toEqual(['', 'https://cdn.example/b.png']);
    expect(stored.video?.url).toBe('');
    expect(stored.task).toEqual({ id: 'video_1', provider: 'openai', model: 'ch::seedance-2.0', apiBaseUrl: 'https://gw.example/v1' });
    expect(await videoLogStore.put(stored)).toBe(true);
    const [record] = await videoLogStore.getAll();
    expect(JSON.stringify(record)).not.toContain(secret);
  });
});

describe('restoring old and synchronised records', () => {
  const untitled = () => t('workbench.untitled');
  it.each<[string, Record<string, unknown>, Partial<VideoGenerationLog>]>([
    ['a flat record of an older version', { id: 'o', createdAt: 5, model: 'ch::m', size: '720x1280', resolution: '1080p', seconds: '10' }, {
      title: 'ch::m',
      status: 'success',
      config: { model: 'ch::m', videoModel: 'ch::m', size: '720x1280', vquality: '1080', videoSeconds: '10', videoGenerateAudio: 'true', videoWatermark: 'false' },
      resolution: '1080',
      seconds: '10',
      size: '720x1280',
    }],
    ['an empty resolution reads 720', { id: 'e', createdAt: 5, config: { videoModel: 'ch::m' }, resolution: '' }, { resolution: '720', model: 'ch::m', title: '' }],
    ['nothing but an id', { id: 'n' }, { prompt: '', model: '', durationMs: 0, references: [], status: 'success', title: '' }],
    ['the settings win over the flat fields', { id: 's', createdAt: 5, config: { size: '1280x720', vquality: 'high', videoSeconds: '4', videoGenerateAudio: 'false' }, size: '', seconds: '', status: 'pending', durationMs: 0 }, {
      size: '1280x720',
      seconds: '4',
      resolution: '720',
      status: 'pending',
    }],
    ['an unknown status reads as a success, a stored error stays', { id: 'u', status: 'weird', error: 'boom' }, { status: 'success', error: 'boom' }],
  ])('%s', (_, record, expected) => {
    const log = restoreVideoLog(record, 1000);
    const want = { ...expected, ...(expected.title === '' ? { title: untitled() } : {}) };
    expect(log).toMatchObject(want);
    expect(log.createdAt).toBe(typeof record.createdAt === 'number' ? record.createdAt : 1000);
    expect(log.id).toBe(record.id);
  });

  it('a video without size reads 1280 × 720; a task keeps only its own fields', () => {
    const log = restoreVideoLog({ id: 'v', video: { storageKey: 'video:x', bytes: 3 }, task: { id: 't', provider: 'plugin', model: 'ch::m', apiBaseUrl: '', token: 'x' } });
    expect(log.video).toMatchObject({ width: 1280, height: 720, storageKey: 'video:x', url: '', bytes: 3 });
    expect(log.task).toEqual({ id: 't', provider: 'plugin', model: 'ch::m', apiBaseUrl: '' });
  });
});

describe('re-linking a previewed log after a restart', () => {
  beforeEach(async () => {
    const db = await openEndlessBoardDb();
    await Promise.all([db.clear(endlessBoardStores.mediaFiles), db.clear(endlessBoardStores.imageFiles)]);
    setImageProbe(signatureProbe());
  });

  it('gives fresh URLs from the keys, and an empty one for a blob that is gone', async () => {
    const media = createMediaStore();
    const images = createImageStore();
    await media.setMediaBlob('video:kept', new Blob([new Uint8Array([0, 0, 0, 8])], { type: 'video/mp4' }));
    const ref = await images.uploadImage(pngBlob());
    const stored = stripVideoLogData({
      ...pendingLog(),
      references: [{ id: 'a', name: 'a.png', type: 'image/png', dataUrl: ref.url, storageKey: ref.storageKey! }, { id: 'gone', name: 'g.png', type: 'image/png', dataUrl: 'blob:old', storageKey: 'image:gone' }],
      status: 'success',
      video: { id: 'v', url: 'blob:old', storageKey: 'video:kept', durationMs: 1, width: 64, height: 64, bytes: 4, mimeType: 'video/mp4' },
    });
    // A fresh pair of stores stands for the next start: no URL of the last run is known.
    const next = { media: createMediaStore().resolveMediaUrl, image: createImageStore().resolveImageUrl };
    const log = await relinkVideoLog(restoreVideoLog(stored as never), next);
    expect(log.video?.url).toMatch(/^blob:/);
    expect(log.video?.url).not.toBe('blob:old');
    expect(log.references[0]!.dataUrl).toMatch(/^blob:/);
    expect(log.references[0]!.dataUrl).not.toBe(ref.url);
    expect(log.references[1]!.dataUrl).toBe('');
    expect(log.references[2]).toBeUndefined();
  });
});
