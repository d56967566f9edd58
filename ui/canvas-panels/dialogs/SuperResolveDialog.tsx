// AI super resolution: announced in the node toolbar, not built yet; the dialog says so.
import { Modal } from 'antd';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';

export function SuperResolveDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  useEffect(() => {
    if (!open) onClose();
  }, [open, onClose]);
  return (
    <Modal open={open} title={t('canvas.projectPage.superResolve')} footer={null} centered keyboard={false} onCancel={onClose}>
      <p data-super-resolve>{t('canvas.projectPage.notImplemented')}</p>
    </Modal>
  );
}
