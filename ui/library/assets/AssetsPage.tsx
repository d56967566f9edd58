// "/assets": the user's saved texts, images and videos, with kind chips, search, pages, an
// editor, details, download, deletion and archives.
import { App as AntdApp, Button, Empty, Input, Pagination, Spin } from 'antd';
import { Download, Plus, Search, Upload } from 'lucide-react';
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import { FilterChips } from '../prompt-library/PromptFilterGroup';
import { exportAllAssets, importAssetArchive } from './assetArchiveActions';
import { AssetCard } from './AssetCard';
import { AssetDetailsDrawer } from './AssetDetailsDrawer';
import { AssetEditor } from './AssetEditor';
import { assetKindFilters, assetPageSizes, pageOf, pagingAfter, shownAssets, type AssetKindFilter, type AssetPaging, type PagingEvent } from './assetPageRules';
import { markFirstAssetsPage, useFirstPageMark } from './firstPageMark';
import { useAssetActions } from './useAssetActions';
import '../prompt-library/libraryPages.css';

export function AssetsPage() {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const hydrated = useAssetStore((s) => s.hydrated);
  const assets = useAssetStore((s) => s.assets);
  const [search, setSearch] = useState('');
  const [kind, setKind] = useState<AssetKindFilter>('all');
  const shown = useMemo(() => shownAssets(assets, kind, search), [assets, kind, search]);
  const [paging, dispatch] = useReducer((state: AssetPaging, event: PagingEvent & { count: number }) => pagingAfter(state, event, event.count), { page: 1, pageSize: 10 });
  const [editing, setEditing] = useState<{ asset: AssetItem | null } | null>(null);
  const [details, setDetails] = useState<AssetItem | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const actions = useAssetActions();

  useEffect(() => dispatch({ type: 'count', count: shown.length }), [shown.length]);
  const pageItems = pageOf(shown, pagingAfter(paging, { type: 'count', count: shown.length }, shown.length));
  const pageIds = pageItems.map((a) => a.id).join(' ');
  // The cards in view are linked to their media first; the rest follow in the background.
  useEffect(() => {
    if (hydrated && pageIds) void useAssetStore.mediaLinks.link(pageIds.split(' '));
  }, [hydrated, pageIds]);
  const coverSettled = useFirstPageMark(hydrated, pageItems);
  const detailsAsset = details ? (assets.find((a) => a.id === details.id) ?? null) : null;

  const runExport = () => {
    const saving = exportAllAssets(useAssetStore.getState().assets, t('assets.packageName'));
    if (!saving) {
      void message.warning(t('assets.noneToExport'));
      return;
    }
    saving.catch((error: unknown) => {
      console.error('asset export failed', error);
      void message.error(error instanceof Error && error.message ? error.message : t('assets.exportFailed'));
    });
  };
  const runImport = async (file: File | undefined) => {
    try {
      if (!file) return;
      const count = await importAssetArchive(file, useAssetStore.getState().addAsset);
      void message.success(t('assets.imported', { count }));
    } catch (error) {
      console.error('asset import failed', error);
      void message.error(t('assets.importFailed'));
    } finally {
      // The same file may be chosen again.
      if (fileInput.current) fileInput.current.value = '';
    }
  };
  const onKind = useCallback((option: string) => {
    setKind(option as AssetKindFilter);
    dispatch({ type: 'filter', count: 0 });
  }, []);
  const kindLabel = useCallback((option: string) => t(`assets.kinds.${option}`), [t]);
  const onCopy = useCallback((asset: AssetItem) => void actions.copy(asset), [actions]);
  const onDownload = useCallback((asset: AssetItem) => void actions.download(asset), [actions]);
  const onEdit = useCallback((asset: AssetItem) => setEditing({ asset }), []);

  return (
    <div className="h-full overflow-y-auto" data-testid="assets-page" data-canvas-shortcuts-ignore>
      <div className="mx-auto flex w-full max-w-[1400px] flex-col gap-6 px-6 pb-16 pt-10">
        <header className="flex flex-wrap items-end justify-between gap-4">
          <div className="max-w-2xl">
            <h1 className="text-3xl font-semibold tracking-tight">{t('assets.title')}</h1>
            <p className="mt-2 text-sm text-muted-foreground">{t('assets.description')}</p>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <Button type="text" data-action="export-assets" icon={<Download size={16} aria-hidden />} disabled={!hydrated} onClick={runExport}>
              {t('assets.export')}
            </Button>
            <Button type="text" data-action="import-assets" icon={<Upload size={16} aria-hidden />} disabled={!hydrated} onClick={() => fileInput.current?.click()}>
              {t('assets.import')}
            </Button>
            <Button type="text" data-action="add-asset" icon={<Plus size={16} aria-hidden />} disabled={!hydrated} onClick={() => setEditing({ asset: null })}>
              {t('assets.add')}
            </Button>
            <input ref={fileInput} data-asset-import type="file" accept="application/zip,.zip" className="hidden" onChange={(e) => void runImport(e.target.files?.[0])} />
          </div>
        </header>
        <Input
          size="large"
          allowClear
          data-asset-search
          prefix={<Search size={16} className="text-muted-foreground" aria-hidden />}
          placeholder={t('assets.search')}
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            dispatch({ type: 'filter', count: 0 });
          }}
        />
        <section className="flex flex-wrap items-center gap-3">
          <h2 className="text-xs font-semibold uppercase tracking-[0.14em] text-muted-foreground">{t('assets.type')}</h2>
          <FilterChips name="asset-kind" options={assetKindFilters} isActive={(o) => o === kind} onChoose={onKind} labelOf={kindLabel} />
        </section>
        {!hydrated ? (
          <div className="flex justify-center py-24">
            <Spin size="large" />
          </div>
        ) : pageItems.length === 0 ? (
          <div className="py-16" data-assets-empty ref={markFirstAssetsPage}>
            <Empty description={t('assets.empty')} />
          </div>
        ) : (
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3 assets-grid" data-assets-grid>
            {pageItems.map((asset) => (
              <AssetCard
                key={asset.id}
                asset={asset}
                linking={useAssetStore.mediaLinks.isWaiting(asset.id)}
                onView={setDetails}
                onEdit={onEdit}
                onCopy={onCopy}
                onDownload={onDownload}
                onDelete={actions.remove}
                onCoverSettled={coverSettled}
              />
            ))}
          </div>
        )}
        {hydrated && shown.length > 0 && (
          <Pagination
            className="self-end"
            current={Math.min(paging.page, Math.max(1, Math.ceil(shown.length / paging.pageSize)))}
            pageSize={paging.pageSize}
            total={shown.length}
            showSizeChanger
            pageSizeOptions={assetPageSizes.map(String)}
            onChange={(page, pageSize) =>
              dispatch(pageSize !== paging.pageSize ? { type: 'size', pageSize, count: shown.length } : { type: 'page', page, count: shown.length })
            }
          />
        )}
      </div>
      <AssetEditor open={!!editing} asset={editing?.asset ?? null} onClose={() => setEditing(null)} />
      <AssetDetailsDrawer asset={detailsAsset} onClose={() => setDetails(null)} onCopy={onCopy} onDownload={onDownload} />
    </div>
  );
}
