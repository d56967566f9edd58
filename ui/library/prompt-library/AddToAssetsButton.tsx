// A card's "Add to My Assets" button: built once per card and kept while the card shows other
// prompts, so scrolling re-renders its texts and not the widget (see useItemAction).
import { Button } from 'antd';
import { FolderPlus } from 'lucide-react';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';

import { useItemAction } from '../pickers/useItemAction';
import type { PromptItem } from '../prompt-sources/types';

export function AddToAssetsButton({ item, onAdd }: { item: PromptItem; onAdd(item: PromptItem): void }) {
  const { t } = useTranslation();
  const add = useItemAction(item, onAdd);
  return useMemo(
    () => (
      <Button
        size="small"
        type="text"
        data-action="add-to-assets"
        title={t('common.addToAssets')}
        className="min-w-0 overflow-hidden"
        icon={<FolderPlus size={14} aria-hidden />}
        onClick={add}
      >
        {/* Narrow cards cut the label short; the title keeps it whole. */}
        <span className="truncate">{t('common.addToAssets')}</span>
      </Button>
    ),
    [add, t],
  );
}
