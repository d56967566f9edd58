// What a result and an asset insertion do in Image Studio.
import { t } from '../../app/i18n';
import { useAssetStore } from '../../canvas-model/assetStore';
import type { StudioImageResult, StudioReference } from '../../canvas-model/generationLogs';
import { uploadImage } from '../../canvas-model/media/imageStore';
import { downloadWithNotice } from '../frame/downloadNotice';
import { imageSourceOf } from '../frame/mediaSource';
import { numberedName, referenceFrom } from '../frame/references';

export interface Notices {
  success(text: string): void;
  error(text: string): void;
  warning(text: string): void;
}

/** Copies the result to a key of its own, so the asset outlives the log. */
export async function saveResultAsAsset(image: StudioImageResult, n: number, prompt: string, shownUrl: string): Promise<string> {
  const copy = await uploadImage(await imageSourceOf(image, shownUrl));
  return useAssetStore.getState().addAsset({
    kind: 'image',
    title: t('imageWorkbench.resultTitle', { count: n }),
    coverUrl: copy.url,
    tags: [],
    source: t('imageWorkbench.source'),
    data: { dataUrl: copy.url, storageKey: copy.storageKey, width: copy.width, height: copy.height, bytes: copy.bytes, mimeType: copy.mimeType },
    metadata: { source: 'image-page', prompt },
  });
}

/** A copy of the result as reference "result-<n>.png". */
export async function resultAsReference(image: StudioImageResult, n: number, shownUrl: string): Promise<StudioReference> {
  return referenceFrom(await uploadImage(await imageSourceOf(image, shownUrl)), numberedName('result', n));
}

export function downloadResult(image: StudioImageResult, n: number, shownUrl: string, notices: Notices): Promise<void> {
  return downloadWithNotice({ kind: 'image', storageKey: image.storageKey, url: shownUrl || image.dataUrl, filename: `image-${n}.png` }, notices);
}
