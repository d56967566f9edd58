// The one mapping from a My Assets item to what an insert request carries.
import { useAssetStore, type AssetItem, type ImageAssetData, type TextAssetData, type VideoAssetData } from '../../canvas-model/assetStore';
import type { AssetInsertion } from '../../canvas/input/insertAsset';

export type { AssetInsertion };

export function assetToInsertion(asset: AssetItem): AssetInsertion {
  if (asset.kind === 'text') return { kind: 'text', content: (asset.data as TextAssetData).content ?? '', title: asset.title };
  if (asset.kind === 'video') {
    const data = asset.data as VideoAssetData;
    return { kind: 'video', url: data.url, storageKey: data.storageKey, title: asset.title, width: data.width, height: data.height };
  }
  const data = asset.data as ImageAssetData;
  return { kind: 'image', dataUrl: data.dataUrl, storageKey: data.storageKey, title: asset.title };
}

/** The insertion of the asset as the store holds it once its media are linked (they may not be yet, just after start). */
export async function linkedInsertion(asset: AssetItem): Promise<AssetInsertion> {
  return assetToInsertion((await useAssetStore.mediaLinks.linked(asset.id)) ?? asset);
}
