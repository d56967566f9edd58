// One asset on My Assets: cover or text, title, source, kind, summary, tags and its actions.
import { Button, Tag } from 'antd';
import { Copy, Download, Eye, Pencil, Trash2 } from 'lucide-react';
import { memo } from 'react';
import { useTranslation } from 'react-i18next';

import type { AssetItem, TextAssetData } from '../../canvas-model/assetStore';
import { assetSummary, coverOf } from './assetPageRules';

export interface AssetCardActions {
  onView(asset: AssetItem): void;
  onEdit(asset: AssetItem): void;
  onCopy(asset: AssetItem): void;
  onDownload(asset: AssetItem): void;
  onDelete(asset: AssetItem): void;
  /** A cover drew (or failed to): the page marks its first screen once all have. */
  onCoverSettled?(): void;
}

/** A 4:3 cover, else the text itself, else "No cover"; empty while the medium is being linked. */
export function AssetCover({ asset, linking, onSettled, className = '' }: { asset: AssetItem; linking: boolean; onSettled?(): void; className?: string }) {
  const { t } = useTranslation();
  const cover = coverOf(asset);
  if (cover) return <img data-asset-cover src={cover} alt={asset.title} className={`size-full object-cover ${className}`} onLoad={onSettled} onError={onSettled} />;
  if (linking) return <span data-asset-cover-linking className="block size-full animate-pulse bg-muted" />;
  if (asset.kind === 'text')
    return <span className="block size-full overflow-hidden whitespace-pre-wrap p-4 text-left text-xs leading-5 text-muted-foreground">{String((asset.data as TextAssetData).content ?? '')}</span>;
  return <span className="flex size-full items-center justify-center text-sm text-muted-foreground">{t('assets.noCover')}</span>;
}

export const AssetCard = memo(function AssetCard({ asset, linking, ...actions }: { asset: AssetItem; linking: boolean } & AssetCardActions) {
  const { t } = useTranslation();
  const tags = asset.tags ?? [];
  return (
    <article data-asset-card={asset.id} data-asset-kind={asset.kind} className="flex flex-col overflow-hidden rounded-xl border border-border bg-background">
      <button type="button" className="block aspect-[4/3] w-full overflow-hidden bg-muted text-left" onClick={() => actions.onView(asset)}>
        <AssetCover asset={asset} linking={linking} onSettled={actions.onCoverSettled} />
      </button>
      <div className="flex min-h-0 flex-1 flex-col gap-2 p-3">
        <div className="flex items-center gap-2">
          <h3 className="min-w-0 flex-1 truncate text-sm font-medium" title={asset.title}>
            {asset.title}
          </h3>
          <Tag className="m-0 shrink-0">{t(`assets.kinds.${asset.kind}`)}</Tag>
        </div>
        <p className="truncate text-xs text-muted-foreground">{asset.source || t('assets.unknownSource')}</p>
        <p className="line-clamp-3 min-h-[3.75rem] text-xs leading-5 text-muted-foreground" data-asset-summary>
          {assetSummary(asset)}
        </p>
        <div className="flex flex-wrap gap-1">
          {tags.length > 0 ? (
            tags.slice(0, 3).map((tag, i) => (
              <Tag key={`${tag}-${i}`} className="m-0" bordered={false}>
                {tag}
              </Tag>
            ))
          ) : (
            <span className="text-xs text-muted-foreground">{t('assets.noTags')}</span>
          )}
        </div>
        <div className="mt-auto flex flex-wrap items-center gap-1 pt-1">
          <Button size="small" type="text" data-action="view" icon={<Eye size={14} aria-hidden />} onClick={() => actions.onView(asset)}>
            {t('common.view')}
          </Button>
          {asset.kind !== 'video' && (
            <Button size="small" type="text" data-action="edit" icon={<Pencil size={14} aria-hidden />} onClick={() => actions.onEdit(asset)}>
              {t('common.edit')}
            </Button>
          )}
          {asset.kind === 'text' && (
            <Button size="small" type="text" data-action="copy" icon={<Copy size={14} aria-hidden />} onClick={() => actions.onCopy(asset)}>
              {t('common.copy')}
            </Button>
          )}
          {asset.kind !== 'text' && (
            <Button size="small" type="text" data-action="download" icon={<Download size={14} aria-hidden />} onClick={() => actions.onDownload(asset)}>
              {t('common.download')}
            </Button>
          )}
          <Button size="small" type="text" danger data-action="delete" icon={<Trash2 size={14} aria-hidden />} onClick={() => actions.onDelete(asset)}>
            {t('common.delete')}
          </Button>
        </div>
      </div>
    </article>
  );
});
