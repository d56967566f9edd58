// The top bar as the canvas route mounts it, with the side panel's toggle on the panel's store.
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';

import { pageSlot } from '../../canvas/pageSlot';
import { useSidePanelStore } from '../side-panel/sidePanelStore';
import { usePluginManagerUi } from '../../extensions/manager/managerUiStore';
import { CanvasTopBar } from './CanvasTopBar';

// The manager is its own chunk, loaded on first opening.
const PluginManagerDialog = lazy(() => import('../../extensions/manager/PluginManagerDialog'));
const openPlugins = () => usePluginManagerUi.getState().set({ open: true, loaded: true });
const closePlugins = () => usePluginManagerUi.getState().set({ open: false });

// Renders again only for what it shows, not for node edits.
export const CanvasTopBarSlot = pageSlot(['title', 'titleDraft', 'isTitleEditing', 'canUndo', 'canRedo'], function CanvasTopBarSlot({ api }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const panelOpen = useSidePanelStore((s) => s.panelOpen);
  const togglePanel = useSidePanelStore((s) => s.togglePanel);
  const pluginsOpen = usePluginManagerUi((s) => s.open);
  // Mounted once opened, so that it can close with its own animation.
  const pluginsLoaded = usePluginManagerUi((s) => s.loaded);
  return (
    <>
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
      sidePanelOpen={panelOpen}
      onToggleSidePanel={togglePanel}
      onOpenPlugins={openPlugins}
    />
    {pluginsLoaded && (
      <Suspense fallback={null}>
        <PluginManagerDialog open={pluginsOpen} onClose={closePlugins} />
      </Suspense>
    )}
    </>
  );
});
