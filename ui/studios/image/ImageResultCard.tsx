import { Button, Image } from 'antd';
import { Download, ImagePlus, Star } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { Tooltip } from '../../app/tooltip/Tooltip';
import { formatBytes, formatDuration } from '../../canvas-model/format';
import type { StudioImageResult } from '../../canvas-model/generationLogs';
import { useHeldImageUrls } from '../frame/useHeldImageUrls';

export interface ImageResultCardProps {
  image: StudioImageResult;
  index: number;
  onEdit(shownUrl: string): void;
  onDownload(shownUrl: string): void;
  onSaveAsset(shownUrl: string): void;
}

export function ImageResultCard({ image, index, onEdit, onDownload, onSaveAsset }: ImageResultCardProps) {
  const { t } = useTranslation();
  // A previewed log's image is linked only while it is shown here.
  const [url] = useHeldImageUrls([image]);
  const line = [image.width && image.height ? `${image.width}x${image.height}` : '', formatBytes(image.bytes), formatDuration(image.durationMs)].filter(Boolean).join(' · ');
  const action = (label: string, icon: React.ReactNode, run: (url: string) => void, testId: string) => (
    <Tooltip title={label}>
      <Button size="small" icon={icon} aria-label={label} onClick={() => run(url)} data-testid={testId} />
    </Tooltip>
  );
  return (
    <figure className="m-0 flex flex-col gap-2 rounded-lg border border-border bg-background p-2" data-testid="result-card">
      <div className="flex aspect-square w-full items-center justify-center overflow-hidden rounded-md bg-muted">
        {url ? <Image src={url} alt={t('imageWorkbench.resultAlt', { count: index + 1 })} className="object-contain" rootClassName="size-full [&_img]:size-full [&_img]:object-contain" /> : null}
      </div>
      <figcaption className="flex flex-col gap-1.5">
        <span className="truncate text-xs text-muted-foreground" data-testid="result-info" title={line}>
          {line}
        </span>
        <span className="flex justify-end gap-1">
          {action(t('common.addToAssets'), <Star size={14} aria-hidden />, onSaveAsset, 'result-save-asset')}
          {action(t('imageWorkbench.addReference'), <ImagePlus size={14} aria-hidden />, onEdit, 'result-add-reference')}
          {action(t('common.download'), <Download size={14} aria-hidden />, onDownload, 'result-download')}
        </span>
      </figcaption>
    </figure>
  );
}
