import { ImageSlot } from '../shared/ImageSlot';
import type { EcommerceReference } from './ecommerceModel';

export interface UploadSlotProps {
  title: string;
  value?: EcommerceReference;
  onClick(): void;
  onClear(): void;
}

export function UploadSlot({ title, value, onClick, onClear }: UploadSlotProps) {
  return <ImageSlot title={title} emptyText={`上传${title}`} image={value} imageHeight={96} onClick={onClick} onClear={onClear} />;
}
