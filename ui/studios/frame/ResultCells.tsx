// The result cells both studios draw: pending and failed, square for images, 16:9 for video.
import { Button, Spin } from 'antd';
import { useTranslation } from 'react-i18next';

import { mergeClassNames } from '../../app/mergeClassNames';

export type CellShape = 'square' | 'wide';
const shapeClass: Record<CellShape, string> = { square: 'aspect-square', wide: 'aspect-video' };

export function PendingCell({ shape = 'square' }: { shape?: CellShape }) {
  const { t } = useTranslation();
  return (
    <div
      data-testid="pending-cell"
      className={mergeClassNames(
        shapeClass[shape],
        'flex w-full flex-col items-center justify-center gap-2 rounded-lg border border-dashed border-border bg-[radial-gradient(circle,_hsl(var(--border))_1px,_transparent_1px)] [background-size:12px_12px] text-sm text-muted-foreground',
      )}
    >
      <Spin />
      {t('workbench.generating')}
    </div>
  );
}

export function FailedCell({ error, onRetry, shape = 'square' }: { error: string; onRetry(): void; shape?: CellShape }) {
  const { t } = useTranslation();
  return (
    <div
      data-testid="failed-cell"
      className={mergeClassNames(shapeClass[shape], 'flex w-full flex-col items-center justify-center gap-2 rounded-lg border border-red-300 bg-red-50 p-3 text-center dark:border-red-900 dark:bg-red-950/40')}
    >
      <span className="text-sm font-medium text-red-600 dark:text-red-400">{t('workbench.failed')}</span>
      <span className="line-clamp-4 break-words text-xs text-red-600/80 dark:text-red-300/80" data-testid="failed-cell-error">
        {error}
      </span>
      <Button danger size="small" onClick={onRetry} data-testid="failed-cell-retry">
        {t('workbench.retry')}
      </Button>
    </div>
  );
}
