import { ImageIcon, X } from 'lucide-react';

import type { EcommerceReference } from './ecommerceModel';

export interface UploadSlotProps {
  title: string;
  value?: EcommerceReference;
  onClick(): void;
  onClear(): void;
}

export function UploadSlot({ title, value, onClick, onClear }: UploadSlotProps) {
  return (
    <div className="flex min-w-0 flex-col gap-1">
      <div
        role="button"
        tabIndex={0}
        aria-label={title}
        data-upload-slot={title}
        onClick={onClick}
        onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && onClick()}
        className="relative flex h-[112px] cursor-pointer items-center justify-center rounded-lg border border-dashed border-border bg-muted/40 p-2 transition-colors hover:border-primary/60"
      >
        {value ? (
          <>
            <img src={value.dataUrl} alt={value.name} className="h-[96px] max-w-full object-contain" />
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
            上传{title}
          </span>
        )}
      </div>
      <span className="text-center text-xs text-muted-foreground">{title}</span>
    </div>
  );
}
