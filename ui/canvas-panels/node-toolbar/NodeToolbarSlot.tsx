// The page's node toolbar: the toolbar component wired to the page api and the node actions.
// The editors arrive through `actions` from their own modules.
import { useCallback } from 'react';

import type { CanvasNode } from '../../canvas-model/types';
import { dialogOfKind } from '../../canvas/canvasDialogs';
import { nodeActions } from '../../canvas/node-actions/nodeActions';
import type { CanvasPageApi } from '../../canvas/pageApi';
import { NodeToolbar, type NodeToolbarProps } from './NodeToolbar';
import type { NodeToolItem } from './toolItems';

export type ToolbarActions = NodeToolbarProps['actions'];

export function NodeToolbarSlot({ api, node, actions = {}, extraTools }: { api: CanvasPageApi; node: CanvasNode | undefined; actions?: ToolbarActions; extraTools?: NodeToolItem[] }) {
  const quickTools = dialogOfKind(api.dialog, 'quickTools');
  const { openDialog, closeDialog } = api;
  const onQuickToolsOpenChange = useCallback(
    (open: boolean, nodeId: string) => (open ? openDialog({ kind: 'quickTools', nodeId }) : closeDialog()),
    [openDialog, closeDialog],
  );
  const onLeave = useCallback(() => {}, []);
  const upload = api.openUploadPicker;
  const wired: ToolbarActions = {
    onInfo: (n) => api.openDialog({ kind: 'nodeInfo', nodeId: n.id }),
    onDelete: (n) => api.deleteNodes([n.id]),
    onRetry: (n) => void api.generation.retryNodeFromView(n),
    onToggleDialog: (n) => api.openPanel(api.panelNodeId === n.id ? null : n.id),
    onUpload: upload ? (n) => upload(n.id) : undefined,
    onViewImage: (n) => api.openImagePreview(n),
    onSuperResolve: (n) => api.openDialog({ kind: 'superResolve', nodeId: n.id }),
    onSaveAsset: (n) => nodeActions(api).saveNodeToAssets(n),
    onDownload: (n) => void nodeActions(api).downloadNode(n),
    onGenerateImage: (n) => nodeActions(api).generateImageFromText(n),
    onDecreaseFont: (n) => nodeActions(api).setNodeFontSize(n.id, 'smaller'),
    onIncreaseFont: (n) => nodeActions(api).setNodeFontSize(n.id, 'larger'),
    onReversePrompt: (n) => nodeActions(api).reversePrompt(n),
    onToggleFreeResize: (n) => nodeActions(api).toggleFreeResize(n.id),
    onCrop: (n) => api.openDialog({ kind: 'crop', nodeId: n.id }),
    onSplit: (n) => api.openDialog({ kind: 'split', nodeId: n.id }),
    onUpscale: (n) => api.openDialog({ kind: 'upscale', nodeId: n.id }),
    onMaskEdit: (n) => api.openDialog({ kind: 'maskEdit', nodeId: n.id }),
    onAngle: (n) => api.openDialog({ kind: 'angle', nodeId: n.id }),
    ...actions,
  };
  return (
    <NodeToolbar
      node={node}
      viewport={api.viewport}
      onKeep={api.keepToolbarNode}
      onLeave={onLeave}
      actions={wired}
      extraTools={extraTools}
      quickToolsOpen={quickTools !== null}
      onQuickToolsOpenChange={onQuickToolsOpenChange}
      dialogOpen={api.dialog !== null}
    />
  );
}
