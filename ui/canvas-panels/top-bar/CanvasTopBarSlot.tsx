// The top bar as the canvas route mounts it. The side-panel toggle appears once the route
// hands over the panel's state.
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';

import type { CanvasPageApi } from '../../canvas/pageApi';
import { CanvasTopBar } from './CanvasTopBar';

export interface SidePanelToggle {
  open: boolean;
  toggle(): void;
}

export function CanvasTopBarSlot({ api, sidePanel }: { api: CanvasPageApi; sidePanel?: SidePanelToggle }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <CanvasTopBar
      title={api.title || t('canvas.projectPage.untitledCanvas')}
      titleDraft={api.titleDraft}
      isTitleEditing={api.isTitleEditing}
      onTitleDraftChange={api.setTitleDraft}
      onStartTitleEditing={api.startTitleEditing}
      onFinishTitleEditing={api.commitTitleEditing}
      onCancelTitleEditing={api.cancelTitleEditing}
      canUndo={api.canUndo}
      canRedo={api.canRedo}
      onUndo={api.undo}
      onRedo={api.redo}
      onHome={() => void navigate('/')}
      onProjects={() => void navigate('/canvas')}
      onCreateProject={api.createProjectFromCanvas}
      onDeleteProject={api.deleteCurrentProject}
      onExportProject={() => void api.exportCurrentProject()}
      onImportImage={() => api.openUploadPicker()}
      sidePanelOpen={sidePanel?.open}
      onToggleSidePanel={sidePanel?.toggle}
    />
  );
}
