import { Button, Input, Tag } from 'antd';
import { Download, Film, ImageIcon, Sparkles } from 'lucide-react';
import { memo } from 'react';

import type { CreativeItem } from './ecommerceModel';

const statusTags: Record<CreativeItem['status'], { color: string; text: string }> = {
  success: { color: 'green', text: '已完成' },
  failed: { color: 'red', text: '失败' },
  generating: { color: 'processing', text: '生成中' },
  idle: { color: 'default', text: '待生成' },
};

const promptRows = { minRows: 3, maxRows: 6 };

export interface CreativeItemCardProps {
  item: CreativeItem;
  onChange(itemId: string, patch: Partial<CreativeItem>): void;
  onGenerate(itemId: string): void;
  onDownload(item: CreativeItem): void;
}

export const CreativeItemCard = memo(function CreativeItemCard({ item, onChange, onGenerate, onDownload }: CreativeItemCardProps) {
  const tag = statusTags[item.status];
  const Icon = item.type === 'video' ? Film : ImageIcon;
  return (
    <article className="flex min-w-0 flex-col gap-2 rounded-xl border border-border bg-card p-4" data-creative={item.id}>
      <div className="flex items-start gap-2">
        <Icon size={16} className="mt-0.5 shrink-0 text-primary" />
        <div className="min-w-0 flex-1">
          <h4 className="truncate text-sm font-semibold">
            {item.id} · {item.title}
          </h4>
          <p className="text-xs text-muted-foreground">{item.job}</p>
        </div>
        <Tag color={tag.color} className="mr-0 shrink-0" data-creative-status={item.status}>
          {tag.text}
        </Tag>
      </div>
      <Input.TextArea aria-label={`${item.id} 提示词`} value={item.prompt} autoSize={promptRows} onChange={(e) => onChange(item.id, { prompt: e.target.value })} />
      <Button
        type="primary"
        icon={<Sparkles size={14} />}
        loading={item.status === 'generating'}
        onClick={() => onGenerate(item.id)}
        data-generate-creative={item.id}
      >
        生成{item.type === 'video' ? '视频' : '图片'}
      </Button>
      {item.status === 'failed' && item.error && (
        <div role="alert" className="rounded-lg border border-red-300 bg-red-50 px-3 py-2 text-xs text-red-700 dark:border-red-900 dark:bg-red-950/40 dark:text-red-300">
          {item.error}
        </div>
      )}
      {item.output && (
        <div className="flex flex-col gap-2" data-creative-output={item.id}>
          {item.output.type === 'video' ? (
            <video src={item.output.url} controls className="aspect-video w-full rounded-lg bg-black" />
          ) : (
            <div className="aspect-square w-full overflow-hidden rounded-lg bg-muted">
              <img src={item.output.url} alt={item.title} className="h-full w-full object-contain" />
            </div>
          )}
          <Button size="small" icon={<Download size={14} />} onClick={() => onDownload(item)}>
            下载
          </Button>
        </div>
      )}
    </article>
  );
});
