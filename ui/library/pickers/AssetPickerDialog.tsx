// Chooses one item of My Assets. The dialog stays open after a choice: its caller closes it.
import { Empty, Input, Modal, Pagination, Tag } from 'antd';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import { assetPickerKinds, assetPickerPageSize, clampPickerPage, pickerAssets, pickerCover, pickerPage, type AssetPickerKind } from './assetPickerRules';
import { linkedInsertion, type AssetInsertion } from './assetToInsertion';

export interface AssetPickerDialogProps {
  open: boolean;
  onInsert(insertion: AssetInsertion): void;
  onClose(): void;
  [other: string]: unknown;
}

function AssetPickerCard({ asset, onPick }: { asset: AssetItem; onPick(asset: AssetItem): void }) {
  const { t } = useTranslation();
  const cover = pickerCover(asset);
  return (
    <button type="button" data-asset-picker-card={asset.id} className="group flex flex-col overflow-hidden rounded-lg border border-border bg-background text-left" onClick={() => onPick(asset)}>
      <span className="relative block aspect-[4/3] w-full overflow-hidden bg-muted">
        {cover ? (
          <img src={cover} alt={asset.title} loading="lazy" className="size-full object-cover" />
        ) : (
          <span className="line-clamp-5 block p-2 text-xs text-muted-foreground">{asset.title}</span>
        )}
        <span className="absolute inset-0 flex items-center justify-center bg-black/45 text-sm font-medium text-white opacity-0 transition-opacity group-hover:opacity-100">
          {t('canvas.assetPicker.insert')}
        </span>
      </span>
      <span className="flex items-center gap-1.5 px-2 py-1.5">
        <span className="min-w-0 flex-1 truncate text-xs font-medium">{asset.title}</span>
        <Tag className="m-0 shrink-0 text-[11px]">{t(`assets.kinds.${asset.kind}`)}</Tag>
      </span>
    </button>
  );
}

export function AssetPickerBody({ onInsert }: { onInsert(insertion: AssetInsertion): void }) {
  const { t } = useTranslation();
  const assets = useAssetStore((s) => s.assets);
  const [search, setSearch] = useState('');
  const [kind, setKind] = useState<AssetPickerKind>('all');
  const [wantedPage, setPage] = useState(1);
  const list = pickerAssets(assets, kind, search);
  const page = clampPickerPage(wantedPage, list.length);
  // A page the shrunken list no longer has stays replaced, also when the list grows again.
  if (page !== wantedPage) setPage(page);
  const kindLabel = (k: AssetPickerKind) => (k === 'all' ? t('common.all') : t(`assets.kinds.${k}`));

  return (
    <div data-asset-picker className="flex flex-col gap-3" style={{ minHeight: 480 }}>
      <Input
        allowClear
        value={search}
        placeholder={t('canvas.assetPicker.search')}
        onChange={(e) => {
          setSearch(e.target.value);
          setPage(1);
        }}
      />
      <div className="flex flex-wrap gap-1.5">
        {assetPickerKinds.map((k) => (
          <Tag.CheckableTag
            key={k}
            data-asset-picker-kind={k}
            checked={kind === k}
            onChange={() => {
              setKind(k);
              setPage(1);
            }}
          >
            {kindLabel(k)}
          </Tag.CheckableTag>
        ))}
      </div>
      {list.length === 0 ? (
        <Empty className="mt-16" image={Empty.PRESENTED_IMAGE_SIMPLE} description={t('canvas.assetPicker.empty')} />
      ) : (
        <div className="grid grid-cols-4 gap-3">
          {pickerPage(list, page).map((asset) => (
            <AssetPickerCard key={asset.id} asset={asset} onPick={(a) => void linkedInsertion(a).then(onInsert)} />
          ))}
        </div>
      )}
      {list.length > assetPickerPageSize && (
        <Pagination className="mt-auto self-center" size="small" current={page} pageSize={assetPickerPageSize} total={list.length} showSizeChanger={false} onChange={setPage} />
      )}
    </div>
  );
}

export function AssetPickerDialog({ open, onInsert, onClose }: AssetPickerDialogProps) {
  const { t } = useTranslation();
  return (
    <Modal open={open} title={t('canvas.assetPicker.title')} width={860} footer={null} destroyOnHidden onCancel={onClose}>
      <AssetPickerBody onInsert={onInsert} />
    </Modal>
  );
}
