// Full-size view of an image chip's picture.
import { Modal } from 'antd';
import { memo, useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';

export interface ImagePreview {
  url: string;
  title: string;
}

export const ImagePreviewDialog = memo(function ImagePreviewDialog({ preview, onClose }: { preview: ImagePreview | null; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Modal open={preview !== null} onCancel={onClose} footer={null} centered width="auto" destroyOnHidden title={preview?.title}>
      {preview && (
        <div data-canvas-no-zoom onWheel={(e) => e.stopPropagation()} onMouseDown={(e) => e.stopPropagation()}>
          <img src={preview.url} alt={t('canvas.composer.imagePreview')} style={{ maxWidth: '80vw', maxHeight: '75vh', objectFit: 'contain', display: 'block' }} />
        </div>
      )}
    </Modal>
  );
});

/** The image a chip shows full size, with handlers that keep the dialog's props unchanged. */
export function useImagePreview() {
  const [preview, setPreview] = useState<ImagePreview | null>(null);
  const show = useCallback((url: string, title: string) => setPreview({ url, title }), []);
  const close = useCallback(() => setPreview(null), []);
  return { preview, show, close };
}
