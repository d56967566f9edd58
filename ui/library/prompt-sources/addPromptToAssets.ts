// Saving a prompt to My Assets; shared by the source content viewer and the Prompt Library page.
import { t } from '../../app/i18n';
import { useAssetStore } from '../../canvas-model/assetStore';
import type { PromptItem } from './types';

export function addPromptToAssets(item: PromptItem, notify: { success(text: string): unknown }, addAsset = useAssetStore.getState().addAsset): string {
  const id = addAsset({
    kind: 'text',
    title: item.title,
    coverUrl: item.coverUrl,
    tags: [...item.tags],
    source: item.category ?? '',
    data: { content: item.prompt },
    metadata: { source: 'prompt-library', promptId: item.id, githubUrl: item.githubUrl ?? '' },
  });
  notify.success(t('common.addedToAssets'));
  return id;
}
