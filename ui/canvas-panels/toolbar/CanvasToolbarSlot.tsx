// The canvas toolbar as the canvas route mounts it: page state in, page operations out.
import { pageSlot } from '../../canvas/pageSlot';
import { CanvasToolbar } from './CanvasToolbar';

export const CanvasToolbarSlot = pageSlot(['selectedNodeIds', 'canvasTool', 'canUndo', 'canRedo', 'backgroundMode', 'showImageInfo'], function CanvasToolbarSlot({ api }) {
  const add = (type: string) => () => void api.addNodeAt(type);
  return (
    <CanvasToolbar
      selectedCount={api.selectedNodeIds.size}
      canvasTool={api.canvasTool}
      canUndo={api.canUndo}
      canRedo={api.canRedo}
      backgroundMode={api.backgroundMode}
      showImageInfo={api.showImageInfo}
      onAddText={add('text')}
      onAddImage={add('image')}
      onAddVideo={add('video')}
      onAddAudio={add('audio')}
      onAddConfig={add('config')}
      onAddGroup={add('group')}
      onAddExtensionNode={(type) => void api.addNodeAt(type)}
      onUndo={api.undo}
      onRedo={api.redo}
      onUpload={() => api.openUploadPicker()}
      onDelete={() => api.deleteNodes([...api.selectedNodeIds])}
      onClear={api.openClearDialog}
      onCanvasToolChange={api.setCanvasTool}
      onBackgroundModeChange={api.setBackgroundMode}
      onShowImageInfoChange={api.setShowImageInfo}
    />
  );
});
