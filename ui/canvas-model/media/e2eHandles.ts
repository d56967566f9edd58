// Loads the media, asset and AI configuration stores at start and hands them to the
// end-to-end suite (inert unless the test runtime settings enable the hooks).
import { registerE2EHook } from '../../app/e2eHooks';
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { useAssetStore } from '../assetStore';
import { useCanvasStore } from '../canvasStore';
import { endlessBoardStores, openEndlessBoardDb } from '../db/endlessBoardDb';
import { ImageStore } from './imageStore';
import { MediaStore } from './mediaStore';

registerE2EHook('media', {
  ImageStore,
  MediaStore,
  AssetStore: useAssetStore,
  CanvasStore: useCanvasStore,
  AiConfigStore: useAiConfigStore,
  storedKeys: async (store: 'image' | 'media') =>
    (await openEndlessBoardDb()).getAllKeys(store === 'image' ? endlessBoardStores.imageFiles : endlessBoardStores.mediaFiles),
});
