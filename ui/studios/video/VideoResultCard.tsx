// Video Studio's result cells: the finished video, the one still being made, and a failure.
import { Button, Tooltip } from 'antd';
import { Download, FolderPlus } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { formatBytes, formatDuration } from '../../canvas-model/format';
import type { StudioVideoResult } from '../../canvas-model/generationLogs';
import { FailedCell, PendingCell } from '../frame/ResultCells';

export interface VideoResultCardProps {
  video: StudioVideoResult;
  onDownload(): void;
  onSaveAsset(): void;
}

export function VideoResultCard({ video, onDownload, onSaveAsset }: VideoResultCardProps) {
  const { t } = useTranslation();
  return (
    <figure className="m-0 flex flex-col gap-2" data-testid="video-result">
      <div className="aspect-video w-full overflow-hidden rounded-lg bg-black">
        <video src={video.url || undefined} controls playsInline preload="metadata" className="size-full object-contain" data-testid="video-result-player" />
      </div>
      <figcaption className="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-muted-foreground">
        <span data-testid="video-result-size">
          {video.width}x{video.height}
        </span>
        <span>{formatBytes(video.bytes)}</span>
        <span>{formatDuration(video.durationMs)}</span>
        <span className="flex-1" />
        <Tooltip title={t('common.addToAssets')}>
          <Button size="small" icon={<FolderPlus size={14} aria-hidden />} onClick={onSaveAsset} data-testid="video-result-asset">
            {t('common.addToAssets')}
          </Button>
        </Tooltip>
        <Tooltip title={t('common.download')}>
          <Button size="small" icon={<Download size={14} aria-hidden />} onClick={onDownload} data-testid="video-result-download">
            {t('common.download')}
          </Button>
        </Tooltip>
      </figcaption>
    </figure>
  );
}

export const PendingVideoCard = () => <PendingCell shape="wide" />;

export const FailedVideoCard = ({ error, onRetry }: { error: string; onRetry(): void }) => <FailedCell shape="wide" error={error} onRetry={onRetry} />;
