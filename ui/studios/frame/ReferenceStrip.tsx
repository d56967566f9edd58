// A studio's reference strip: thumbnails in order, moved and removed in place, filled by the
// upload chooser, the clipboard and files dropped on it.
import { Button } from 'antd';
import { ChevronLeft, ChevronRight, Clipboard, Upload, X } from 'lucide-react';
import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import type { StudioReference } from '../../canvas-model/generationLogs';
import { mergeClassNames } from '../../app/mergeClassNames';
import { useReferenceDrop } from './useReferenceDrop';

export interface ReferenceMoveButtonsProps {
  index: number;
  total: number;
  onMove(delta: -1 | 1): void;
}

export function ReferenceMoveButtons({ index, total, onMove }: ReferenceMoveButtonsProps) {
  if (total <= 1) return null;
  const button = 'flex size-5 items-center justify-center rounded bg-black/55 text-white disabled:opacity-30';
  return (
    <span className="flex gap-0.5">
      <button type="button" className={button} disabled={index === 0} onClick={() => onMove(-1)} aria-label="←" data-move="left">
        <ChevronLeft size={12} aria-hidden />
      </button>
      <button type="button" className={button} disabled={index === total - 1} onClick={() => onMove(1)} aria-label="→" data-move="right">
        <ChevronRight size={12} aria-hidden />
      </button>
    </span>
  );
}

export interface ReferenceStripTexts {
  heading: string;
  empty: string;
  drop: string;
  remove: string;
}

export interface ReferenceStripProps {
  references: readonly StudioReference[];
  texts: ReferenceStripTexts;
  /** The label under thumbnail i ("Image 1", or the position number). */
  labelOf(index: number): string;
  onMove(index: number, delta: -1 | 1): void;
  onRemove(index: number): void;
  /** Chosen or dropped files, as they came (the page filters and stores them). */
  onFiles(files: File[]): void;
  onReadError(error: unknown): void;
  onClipboard(): void;
  /** A vertical wheel scrolls the strip sideways. */
  wheelScroll?: boolean;
  /** Beside the upload and clipboard buttons. */
  extraActions?: ReactNode;
}

export function ReferenceStrip({ references, texts, labelOf, onMove, onRemove, onFiles, onReadError, onClipboard, wheelScroll = false, extraActions }: ReferenceStripProps) {
  const { t } = useTranslation();
  const strip = useRef<HTMLDivElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const { dragging, dropProps } = useReferenceDrop({ strip, onFiles, onReadError });

  useEffect(() => {
    const el = strip.current;
    if (!el || !wheelScroll) return;
    const onWheel = (e: WheelEvent) => {
      if (Math.abs(e.deltaY) <= Math.abs(e.deltaX) || el.scrollWidth <= el.clientWidth) return;
      e.preventDefault();
      el.scrollLeft += e.deltaY;
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [wheelScroll]);

  return (
    <section className="flex flex-col gap-2" data-testid="reference-section">
      <div className="flex items-center gap-2">
        <h3 className="m-0 flex-1 text-sm font-medium">{texts.heading}</h3>
        {extraActions}
        <Button size="small" icon={<Clipboard size={14} aria-hidden />} onClick={onClipboard} data-testid="reference-clipboard">
          {t('workbench.clipboard')}
        </Button>
        <Button size="small" icon={<Upload size={14} aria-hidden />} onClick={() => chooser.current?.click()} data-testid="reference-upload">
          {t('workbench.upload')}
        </Button>
        <input
          ref={chooser}
          type="file"
          accept="image/*"
          multiple
          hidden
          data-testid="reference-file-input"
          onChange={(e) => {
            const files = Array.from(e.target.files ?? []);
            // Reset, so choosing the same file again still reports it.
            e.target.value = '';
            if (files.length > 0) onFiles(files);
          }}
        />
      </div>
      <div
        ref={strip}
        {...dropProps}
        data-testid="reference-strip"
        data-dragging={dragging || undefined}
        className={mergeClassNames(
          'flex min-h-[112px] gap-2 overflow-x-auto rounded-lg border border-dashed border-border p-2 transition-colors',
          dragging && 'border-primary bg-primary/5',
        )}
      >
        {references.length === 0 ? (
          <p className="m-auto px-2 text-center text-xs text-muted-foreground" data-testid="reference-empty">
            {dragging ? texts.drop : texts.empty}
          </p>
        ) : (
          references.map((ref, index) => (
            <figure key={ref.id} className="group relative m-0 flex w-20 shrink-0 flex-col gap-1" data-testid="reference-item">
              <span className="relative block size-20 overflow-hidden rounded-md border border-border bg-muted">
                {ref.dataUrl ? <img src={ref.dataUrl} alt={ref.name} className="size-full object-cover" draggable={false} /> : null}
                <button
                  type="button"
                  aria-label={texts.remove}
                  data-testid="reference-remove"
                  onClick={() => onRemove(index)}
                  className="absolute right-1 top-1 flex size-5 items-center justify-center rounded-full bg-black/60 text-white opacity-0 transition-opacity focus:opacity-100 group-hover:opacity-100"
                >
                  <X size={12} aria-hidden />
                </button>
                <span className="absolute bottom-1 left-1">
                  <ReferenceMoveButtons index={index} total={references.length} onMove={(delta) => onMove(index, delta)} />
                </span>
              </span>
              <figcaption className="truncate text-center text-[11px] text-muted-foreground">{labelOf(index)}</figcaption>
            </figure>
          ))
        )}
      </div>
    </section>
  );
}
