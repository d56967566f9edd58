import { ImageIcon, X } from 'lucide-react';

export interface ImageSlotProps {
  title: string;
  /** What the empty box says. */
  emptyText: string;
  image?: { name: string; dataUrl: string };
  /** Height of the picture in pixels; the box leaves room around it. */
  imageHeight: number;
  onClick(): void;
  onClear(): void;
}

/** A dashed box that shows a chosen picture with a remove button, or asks for one. */
export function ImageSlot({ title, emptyText, image, imageHeight, onClick, onClear }: ImageSlotProps) {
  return (
    <div className="flex min-w-0 flex-col gap-1">
      <div
        role="button"
        tabIndex={0}
        aria-label={title}
        data-image-slot={title}
        onClick={onClick}
        onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && onClick()}
        style={{ height: imageHeight + 16 }}
        className="relative flex cursor-pointer items-center justify-center rounded-lg border border-dashed border-border bg-muted/40 p-2 transition-colors hover:border-primary/60"
      >
        {image ? (
          <>
            <img src={image.dataUrl} alt={image.name} style={{ height: imageHeight }} className="max-w-full object-contain" />
            <button
              type="button"
              title="移除"
              aria-label="移除"
              className="absolute right-1.5 top-1.5 flex h-6 w-6 items-center justify-center rounded-full bg-black/60 text-white hover:bg-black/80"
              onClick={(e) => {
                e.stopPropagation();
                onClear();
              }}
            >
              <X size={14} />
            </button>
          </>
        ) : (
          <span className="flex flex-col items-center gap-1.5 text-xs text-muted-foreground">
            <ImageIcon size={20} />
            {emptyText}
          </span>
        )}
      </div>
      <span className="text-center text-xs text-muted-foreground">{title}</span>
    </div>
  );
}
