import { ImageSlot } from '../shared/ImageSlot';
import type { DirectorFrame } from './directorModel';

export interface FrameSlotProps {
  title: string;
  frame?: DirectorFrame;
  onClick(): void;
  onClear(): void;
}

export function FrameSlot({ title, frame, onClick, onClear }: FrameSlotProps) {
  return <ImageSlot title={title} emptyText={`${title}：点击上传`} image={frame} imageHeight={112} onClick={onClick} onClear={onClear} />;
}
