import { Tag } from 'antd';
import { useTranslation } from 'react-i18next';

import { formatDuration } from '../../canvas-model/format';
import type { VideoGenerationLog } from '../../canvas-model/generationLogs';
import { LogCardFrame, type LogCardProps } from '../frame/StudioLogList';

export const videoLogCardHeight = 92;

function StatusTag({ status }: { status: VideoGenerationLog['status'] }) {
  const { t } = useTranslation();
  if (status === 'success') return <Tag color="blue" className="m-0" data-status="success">{t('workbench.success')}</Tag>;
  if (status === 'pending') return <Tag color="processing" className="m-0" data-status="pending">{t('workbench.generating')}</Tag>;
  return <Tag color="red" className="m-0" data-status="failed">{t('workbench.failed')}</Tag>;
}

export function VideoLogCard({ log, selected, active, onSelectedChange, onClick }: LogCardProps<VideoGenerationLog>) {
  return (
    <LogCardFrame logId={log.id} title={log.title} selected={selected} active={active} onSelectedChange={onSelectedChange} onClick={onClick}>
      <div className="flex items-center gap-1 text-[11px] [&_.ant-tag]:m-0">
        <div className="flex min-w-0 flex-1 flex-wrap gap-1">
          <Tag>{log.size}</Tag>
          <Tag>{log.resolution}p</Tag>
          <Tag>{log.seconds}s</Tag>
        </div>
        <StatusTag status={log.status} />
        <Tag>{formatDuration(log.durationMs)}</Tag>
      </div>
      <span className="truncate text-[11px] text-muted-foreground">{log.time}</span>
    </LogCardFrame>
  );
}
