// The details of one asset in a side drawer: the cover with a zoomable preview, kind and tags,
// the content (text, player or size), the note, and copy or download.
import { Button, Drawer, Image, Tag } from 'antd';
import { Copy, Download } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import type { AssetItem, TextAssetData } from '../../canvas-model/assetStore';
import { formatBytes } from '../../canvas-model/format';
import { coverOf, mediaSize, videoUrlOf } from './assetPageRules';

export interface AssetDetailsDrawerProps {
  asset: AssetItem | null;
  onClose(): void;
  onCopy(asset: AssetItem): void;
  onDownload(asset: AssetItem): void;
}

export function AssetDetailsDrawer({ asset, onClose, onCopy, onDownload }: AssetDetailsDrawerProps) {
  const { t } = useTranslation();
  const cover = asset ? coverOf(asset) : '';
  const data = (asset?.data ?? {}) as Record<string, unknown>;
  return (
    <Drawer open={!!asset} size="large" title={t('assets.details')} onClose={onClose} destroyOnHidden>
      {asset && (
        <div className="flex flex-col gap-5" data-asset-details={asset.id}>
          <div className="overflow-hidden rounded-xl bg-muted">
            {cover ? (
              <Image src={cover} alt={asset.title} width="100%" className="max-h-[420px] object-contain" />
            ) : (
              <div className="flex min-h-[160px] items-center justify-center whitespace-pre-wrap p-4 text-sm text-muted-foreground">
                {asset.kind === 'text' ? String((asset.data as TextAssetData).content ?? '') : t('assets.noCover')}
              </div>
            )}
          </div>
          <h2 className="text-xl font-semibold">{asset.title}</h2>
          <div className="flex flex-wrap gap-1.5">
            <Tag color="blue" className="m-0">
              {t(`assets.kinds.${asset.kind}`)}
            </Tag>
            {(asset.tags ?? []).map((tag, i) => (
              <Tag key={`${tag}-${i}`} className="m-0">
                {tag}
              </Tag>
            ))}
          </div>
          <section className="flex flex-col gap-2">
            <h3 className="text-xs font-semibold uppercase tracking-[0.14em] text-muted-foreground">{t('assets.fields.textContent')}</h3>
            <div className="rounded-lg border border-border p-3 text-sm">
              {asset.kind === 'text' ? (
                <p className="whitespace-pre-wrap break-words" data-asset-text>
                  {String(data.content ?? '')}
                </p>
              ) : asset.kind === 'video' ? (
                <video src={videoUrlOf(asset)} controls className="w-full rounded-md" />
              ) : (
                <p>{`${mediaSize(asset)} · ${formatBytes(Number(data.bytes ?? 0))} · ${String(data.mimeType ?? '')}`}</p>
              )}
            </div>
          </section>
          {asset.note && (
            <section className="flex flex-col gap-2">
              <h3 className="text-xs font-semibold uppercase tracking-[0.14em] text-muted-foreground">{t('assets.fields.note')}</h3>
              <p className="whitespace-pre-wrap text-sm">{asset.note}</p>
            </section>
          )}
          {asset.kind === 'text' ? (
            <Button type="primary" size="large" icon={<Copy size={16} aria-hidden />} onClick={() => onCopy(asset)}>
              {t('assets.copyText')}
            </Button>
          ) : (
            <Button type="primary" size="large" icon={<Download size={16} aria-hidden />} onClick={() => onDownload(asset)}>
              {asset.kind === 'video' ? t('assets.downloadVideo') : t('assets.downloadImage')}
            </Button>
          )}
        </div>
      )}
    </Drawer>
  );
}
