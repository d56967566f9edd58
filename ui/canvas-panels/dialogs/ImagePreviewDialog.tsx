// "Image details": the node's image, or one image of its batch, as large as the window allows
// (at most 80 % of its height), scaled to fit. It closes when that image goes.
import { Modal } from 'antd';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';

import type { CanvasNode } from '../../canvas-model/types';
import { imagePreviewSource } from '../../canvas/canvasDialogs';
import { ReleasingImage } from '../../composer/editors/ReleasingImage';

export function ImagePreviewDialog({ node, imageId, onClose }: { node: CanvasNode | undefined; imageId?: string; onClose(): void }) {
  const { t } = useTranslation();
  const src = imagePreviewSource(node, imageId);
  // Gone for good (node deleted, image removed or retried away): the dialog does not come back.
  useEffect(() => {
    if (src === '') onClose();
  }, [src, onClose]);
  return (
    <Modal open={src !== ''} title={t('canvas.projectPage.imageDetails')} footer={null} centered width="auto" keyboard={false} onCancel={onClose}>
      {src && (
        <ReleasingImage
          data-image-preview
          src={src}
          alt={node?.title || t('assets.kinds.image')}
          className="mx-auto block object-contain"
          style={{ maxHeight: '80vh', maxWidth: 'min(90vw, 1600px)' }}
        />
      )}
    </Modal>
  );
}
