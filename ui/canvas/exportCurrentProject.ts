// The open canvas as a project archive in Downloads, with its notices.
import type { MessageInstance } from 'antd/es/message/interface';

import { t } from '../app/i18n';
import { useCanvasStore } from '../canvas-model/canvasStore';
import { exportProjectsZip } from '../library/archives/projectArchive';

export async function exportCurrentProject(projectId: string | undefined, message: Pick<MessageInstance, 'loading' | 'success' | 'error'>): Promise<void> {
  const project = projectId ? useCanvasStore.getState().openProject(projectId) : undefined;
  if (!project) {
    void message.error(t('canvas.projectPage.notFound'));
    return;
  }
  const close = message.loading(t('canvas.projectPage.exporting'), 0);
  try {
    await exportProjectsZip([project], project.title || t('canvas.title'));
    void message.success(t('canvas.projectPage.exported'));
  } catch (error) {
    console.error('export of the current canvas failed', error);
    void message.error(t('canvas.sidePanel.exportFailed'));
  } finally {
    close();
  }
}
