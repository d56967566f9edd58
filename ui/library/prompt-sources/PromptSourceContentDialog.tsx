// One source's prompts in a table, with copy, details and saving to My Assets.
import { App as AntdApp, Button, Modal, Table, Tag, type TableColumnsType } from 'antd';
import { RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { copyWithNotice } from '../../app/copyWithNotice';
import { addPromptToAssets } from './addPromptToAssets';
import { forceLoadPromptSource, loadPromptSource } from './loadPromptSource';
import { PromptDetailModal } from './PromptDetailModal';
import type { PromptItem, PromptSource, SourcedPromptItem } from './types';

export interface PromptSourceContentDialogProps {
  source: PromptSource | null;
  onClose(): void;
}

export function PromptSourceContentDialog({ source, onClose }: PromptSourceContentDialogProps) {
  const { t } = useTranslation();
  const { message } = AntdApp.useApp();
  const [items, setItems] = useState<SourcedPromptItem[]>([]);
  const [busy, setBusy] = useState(false);
  const [detail, setDetail] = useState<PromptItem | null>(null);
  const sourceId = source?.id ?? '';

  // A load that finishes after the viewer moved to another source (or closed) is dropped.
  const shownId = useRef(sourceId);
  shownId.current = sourceId;

  const run = useCallback(
    async (load: (id: string) => Promise<SourcedPromptItem[]>, id: string) => {
      const live = () => shownId.current === id;
      setBusy(true);
      try {
        const loaded = await load(id);
        if (live()) setItems(loaded);
      } catch (error) {
        // The table keeps what it held.
        if (live()) void message.error(error instanceof Error && error.message ? error.message : t('config.promptSources.content.loadFailed'));
      } finally {
        if (live()) setBusy(false);
      }
    },
    [message, t],
  );

  useEffect(() => {
    setItems([]);
    setDetail(null);
    setBusy(false);
    if (sourceId) void run(loadPromptSource, sourceId);
  }, [sourceId, run]);

  const copy = (text: string) => void copyWithNotice(text, t('common.promptCopied'), message);
  const save = (item: PromptItem) => void addPromptToAssets(item, message);

  const columns: TableColumnsType<SourcedPromptItem> = [
    {
      title: t('config.promptSources.content.cover'),
      key: 'cover',
      width: 72,
      render: (_, item) =>
        item.coverUrl ? <img src={item.coverUrl} alt="" loading="lazy" className="h-12 w-12 rounded object-cover" /> : <div className="h-12 w-12 rounded bg-muted" />,
    },
    {
      title: t('config.promptSources.content.titleColumn'),
      key: 'title',
      render: (_, item) => (
        <div className="min-w-0">
          <div className="font-medium">{item.title}</div>
          <div className="line-clamp-2 text-xs text-muted-foreground">{item.prompt}</div>
        </div>
      ),
    },
    {
      title: t('config.promptSources.content.tags'),
      key: 'tags',
      render: (_, item) => (
        <div className="flex flex-wrap gap-1">
          {item.tags.slice(0, 4).map((tag, i) => (
            <Tag key={`${tag}-${i}`}>{tag}</Tag>
          ))}
        </div>
      ),
    },
    {
      title: t('config.promptSources.content.actions'),
      key: 'actions',
      render: (_, item) => (
        <div className="flex flex-wrap gap-1">
          <Button size="small" onClick={() => copy(item.prompt)}>
            {t('common.copy')}
          </Button>
          <Button size="small" onClick={() => setDetail(item)}>
            {t('common.details')}
          </Button>
          <Button size="small" onClick={() => save(item)} data-content-add-asset>
            {t('common.addToAssets')}
          </Button>
        </div>
      ),
    },
  ];

  return (
    <>
      <Modal
        open={!!source}
        onCancel={onClose}
        footer={null}
        width={980}
        destroyOnHidden
        title={
          <div className="flex items-center justify-between gap-4 pr-8">
            <div>
              <div>{t('config.promptSources.content.title', { name: source?.name ?? '' })}</div>
              <div className="text-xs text-muted-foreground" data-content-count>
                {t('config.promptSources.content.count', { count: items.length })}
              </div>
            </div>
            <Button icon={<RefreshCw size={14} />} loading={busy} onClick={() => sourceId && void run(forceLoadPromptSource, sourceId)} data-content-refresh>
              {t('config.promptSources.content.refresh')}
            </Button>
          </div>
        }
      >
        <div data-canvas-no-zoom data-canvas-shortcuts-ignore data-source-content={sourceId}>
          <Table
            rowKey="id"
            size="small"
            columns={columns}
            dataSource={items}
            loading={busy}
            pagination={{ pageSize: 10, showSizeChanger: false }}
            scroll={{ y: '56vh' }}
            locale={{ emptyText: t('config.promptSources.content.empty') }}
          />
        </div>
      </Modal>
      <PromptDetailModal prompt={detail} onClose={() => setDetail(null)} onCopy={copy} onSaveAsset={save} />
    </>
  );
}
