// What a finished video can become: a My Assets item of its own, or a file in Downloads.
import { t } from '../../app/i18n';
import { useAssetStore } from '../../canvas-model/assetStore';
import type { StudioVideoResult } from '../../canvas-model/generationLogs';
import { getMediaBlob, uploadMedia } from '../../canvas-model/media/mediaStore';
import { downloadWithNotice } from '../frame/downloadNotice';
import { detachedBlob } from '../frame/mediaSource';

/** Copies the video to a media key of its own, so the asset outlives the log, then adds it. */
export async function saveVideoAsAsset(video: StudioVideoResult, prompt: string): Promise<void> {
  const blob = video.storageKey ? await getMediaBlob(video.storageKey) : undefined;
  const copy = await uploadMedia(blob ? await detachedBlob(blob) : video.url, 'video');
  useAssetStore.getState().addAsset({
    kind: 'video',
    title: t('videoWorkbench.resultTitle'),
    coverUrl: '',
    tags: [],
    source: t('videoWorkbench.source'),
    data: { url: copy.url, storageKey: copy.storageKey, width: copy.width, height: copy.height, bytes: copy.bytes, mimeType: copy.mimeType },
    metadata: { source: 'video-page', prompt },
  });
}

export function downloadVideo(video: StudioVideoResult, notices: { success(text: string): void; error(text: string): void }): Promise<void> {
  return downloadWithNotice({ kind: 'video', storageKey: video.storageKey, url: video.url, filename: 'video.mp4' }, notices);
}
