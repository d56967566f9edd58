import { Modal } from 'antd';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';

import { useAssetStore } from '../../canvas-model/assetStore';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import type { ProjectListUiStore } from './projectListUiStore';

/** Confirms deleting the ids awaiting it; then the media nothing refers to any more are cleaned up once. */
export function DeleteProjectsDialog({ ui }: { ui: ProjectListUiStore }) {
  const { t } = useTranslation();
  const ids = useStore(ui, (s) => s.deleteProjectIds);

  const confirm = () => {
    const doomed = ui.getState().deleteProjectIds;
    useCanvasStore.getState().deleteProjects(doomed);
    useAssetStore
      .getState()
      .cleanupImages()
      .catch((error) => console.error('blob clean-up failed', error));
    ui.getState().removeSelectedProjectIds(doomed);
    ui.getState().setDeleteProjectIds([]);
  };

  return (
    <Modal
      centered
      open={ids.length > 0}
      title={t('canvas.project.deleteTitle')}
      okText={t('common.delete')}
      cancelText={t('common.cancel')}
      okButtonProps={{ danger: true, 'data-action': 'confirm-delete' } as never}
      onOk={confirm}
      onCancel={() => ui.getState().setDeleteProjectIds([])}
      destroyOnHidden
    >
      <p>{t('canvas.project.deleteDescription', { count: ids.length })}</p>
    </Modal>
  );
}
