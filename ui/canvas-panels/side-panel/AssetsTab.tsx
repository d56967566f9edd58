// The assets tab: My Assets by kind, with a tag row and search, local files added one after the
// other, and tiles that insert into the canvas or remove the asset after a confirmation.
import { App as AntdApp, Button, Empty, Input, Popconfirm, Tag } from 'antd';
import { ChevronDown, ChevronRight, Plus, SquarePlus, Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useAssetStore, type AssetItem, type AssetKind, type TextAssetData, type VideoAssetData } from '../../canvas-model/assetStore';
import { ImageStore } from '../../canvas-model/media/imageStore';
import { MediaStore } from '../../canvas-model/media/mediaStore';
import { linkedInsertion, type AssetInsertion } from '../../library/pickers/assetToInsertion';
import { pickerCover } from '../../library/pickers/assetPickerRules';
import { kindIcons } from '../nodeTypes';
import { toggled } from './panelParts';
import { addAssetFiles, assetTags, effectiveAssetTag, filterAssets, groupAssets, type AddFilesDeps } from './assetRules';

const pageFileDeps: Omit<AddFilesDeps, 'title'> = {
  uploadImage: (file) => ImageStore.uploadImage(file),
  uploadVideo: (file) => MediaStore.uploadMedia(file, 'video'),
  addAsset: (asset) => useAssetStore.getState().addAsset(asset),
};

function TilePicture({ asset }: { asset: AssetItem }) {
  if (asset.kind === 'text') {
    return <span className="line-clamp-6 block whitespace-pre-wrap break-words p-2 text-[11px] leading-4 text-muted-foreground">{(asset.data as TextAssetData).content}</span>;
  }
  if (asset.kind === 'video' && !asset.coverUrl) {
    return <video src={`${(asset.data as VideoAssetData).url}#t=0.1`} muted preload="metadata" className="size-full object-cover" />;
  }
  const cover = pickerCover(asset);
  return cover ? <img src={cover} alt={asset.title} loading="lazy" decoding="async" className="size-full object-cover" /> : null;
}

function AssetTile({ asset, onInsert }: { asset: AssetItem; onInsert(insertion: AssetInsertion): void }) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  return (
    <div data-asset-tile={asset.id} title={asset.title} className="group relative aspect-square overflow-hidden rounded-lg border border-border bg-muted">
      <TilePicture asset={asset} />
      <div className="absolute inset-x-0 bottom-0 flex justify-end gap-1 bg-gradient-to-t from-black/60 to-transparent p-1.5 pt-6 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
        <button
          type="button"
          title={t('canvas.sidePanel.inserted')}
          aria-label={t('canvas.sidePanel.inserted')}
          className="flex size-7 items-center justify-center rounded-md bg-white/90 text-neutral-900 hover:bg-white"
          onClick={() => void linkedInsertion(asset).then(onInsert)}
        >
          <SquarePlus size={14} aria-hidden />
        </button>
        <Popconfirm
          title={t('canvas.sidePanel.removeAssetTitle')}
          okText={t('canvas.sidePanel.remove')}
          okButtonProps={{ danger: true }}
          cancelText={t('common.cancel')}
          onConfirm={() => {
            useAssetStore.getState().removeAsset(asset.id);
            void message.success(t('canvas.sidePanel.assetRemoved'));
          }}
        >
          <button
            type="button"
            title={t('canvas.sidePanel.removeAsset')}
            aria-label={t('canvas.sidePanel.removeAsset')}
            className="flex size-7 items-center justify-center rounded-md bg-white/90 text-red-600 hover:bg-white"
          >
            <Trash2 size={14} aria-hidden />
          </button>
        </Popconfirm>
      </div>
    </div>
  );
}

export function AssetsTab({ onInsertAsset, fileDeps = pageFileDeps }: { onInsertAsset(insertion: AssetInsertion): void; fileDeps?: Omit<AddFilesDeps, 'title'> }) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const assets = useAssetStore((s) => s.assets);
  const [chosenTag, setTag] = useState('all');
  const [search, setSearch] = useState('');
  const [collapsed, setCollapsed] = useState<ReadonlySet<AssetKind>>(() => new Set());
  const [adding, setAdding] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);

  const tags = assetTags(assets);
  const tag = effectiveAssetTag(tags, chosenTag);
  const groups = groupAssets(filterAssets(assets, tag, search));

  const addFiles = async (input: HTMLInputElement) => {
    const files = [...(input.files ?? [])];
    if (files.length === 0) return;
    setAdding(true);
    const key = 'side-panel-add-assets';
    void message.open({ key, type: 'loading', content: t('canvas.sidePanel.addingAssets'), duration: 0 });
    const outcome = await addAssetFiles(files, { ...fileDeps, title: (kind) => t(`assets.kinds.${kind}`) });
    message.destroy(key);
    if (outcome.error) {
      console.error(outcome.error);
      void message.error(t('canvas.sidePanel.addFailed'));
    } else if (outcome.added > 0) void message.success(t('canvas.sidePanel.addedAssets', { count: outcome.added }));
    else void message.warning(t('canvas.sidePanel.mediaOnly'));
    setAdding(false);
    // The same files may be chosen again.
    input.value = '';
  };

  return (
    <div className="flex h-full min-h-0 flex-col" data-assets-tab>
      <div className="flex flex-col gap-2 px-3 pb-2 pt-3">
        <div className="flex items-center gap-2">
          <Input size="small" allowClear value={search} placeholder={t('canvas.sidePanel.searchAssets')} onChange={(e) => setSearch(e.target.value)} />
          <Button size="small" icon={<Plus size={14} />} disabled={adding} onClick={() => inputRef.current?.click()} data-assets-add>
            {t('canvas.sidePanel.add')}
          </Button>
          <input
            ref={inputRef}
            type="file"
            multiple
            accept="image/*,video/*"
            hidden
            data-assets-file-input
            onChange={(e) => void addFiles(e.currentTarget)}
          />
        </div>
        {tags.length > 0 && (
          <div className="flex flex-wrap gap-1">
            {['all', ...tags].map((x) => (
              <Tag.CheckableTag key={x} checked={tag === x} onChange={() => setTag(x === tag || x === 'all' ? 'all' : x)}>
                {x === 'all' ? t('common.all') : x}
              </Tag.CheckableTag>
            ))}
          </div>
        )}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3">
        {groups.length === 0 ? (
          <Empty className="mt-10" image={Empty.PRESENTED_IMAGE_SIMPLE} description={t('canvas.sidePanel.noAssets')} />
        ) : (
          groups.map((group) => {
            const Icon = kindIcons[group.kind];
            const closed = collapsed.has(group.kind);
            const Chevron = closed ? ChevronRight : ChevronDown;
            return (
              <section key={group.kind} data-asset-group={group.kind} className="mb-3">
                <button
                  type="button"
                  aria-expanded={!closed}
                  className="flex w-full items-center gap-1.5 py-1 text-xs font-medium text-muted-foreground hover:text-foreground"
                  onClick={() => setCollapsed((prev) => toggled(prev, group.kind))}
                >
                  <Chevron size={14} aria-hidden />
                  <Icon size={14} aria-hidden />
                  <span>{t(`assets.kinds.${group.kind}`)}</span>
                  <span className="ml-auto">{group.assets.length}</span>
                </button>
                {!closed && (
                  <div className="mt-1.5 grid grid-cols-2 gap-2">
                    {group.assets.map((asset) => (
                      <AssetTile key={asset.id} asset={asset} onInsert={onInsertAsset} />
                    ))}
                  </div>
                )}
              </section>
            );
          })
        )}
      </div>
    </div>
  );
}
