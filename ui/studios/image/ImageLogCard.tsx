import { Tag } from 'antd';
import { useTranslation } from 'react-i18next';

import { formatDuration } from '../../canvas-model/format';
import type { ImageGenerationLog } from '../../canvas-model/generationLogs';
import { LogCardFrame, type LogCardProps } from '../frame/StudioLogList';
import { useHeldImageUrls } from '../frame/useHeldImageUrls';

export const imageLogCardHeight = 156;

/** A card mounts only on or near the screen: its thumbnails are held just while it is. */
export function ImageLogCard({ log, selected, active, onSelectedChange, onClick }: LogCardProps<ImageGenerationLog>) {
  const { t } = useTranslation();
  const thumbs = useHeldImageUrls(log.images.slice(0, 4));
  return (
    <LogCardFrame logId={log.id} title={log.title} selected={selected} active={active} onSelectedChange={onSelectedChange} onClick={onClick}>
      <div className="flex h-12 gap-1.5">
        {thumbs.map((url, i) =>
          url ? (
            <img key={i} src={url} alt="" className="size-12 rounded object-cover" data-testid="log-thumb" draggable={false} />
          ) : (
            <span key={i} className="size-12 rounded bg-muted" />
          ),
        )}
      </div>
      <div className="flex gap-1 overflow-hidden whitespace-nowrap [&_.ant-tag]:m-0">
        <Tag color="green">{t('workbench.successCount', { count: log.successCount })}</Tag>
        {log.failCount > 0 ? <Tag color="red">{t('workbench.failCount', { count: log.failCount })}</Tag> : null}
        <Tag>{t('workbench.itemCount', { count: log.imageCount })}</Tag>
        <Tag>{formatDuration(log.durationMs)}</Tag>
      </div>
      <span className="truncate text-[11px] text-muted-foreground" data-testid="log-card-time">
        {log.time}
      </span>
    </LogCardFrame>
  );
}
