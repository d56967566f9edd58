// The page's default dialogs, one per kind of `CanvasDialog`; the page mounts this for every
// kind its dialogs slot leaves alone.
import type { CanvasDialog } from '../../canvas/canvasDialogs';
import type { CanvasPageApi } from '../../canvas/pageApi';
import { NodeInfoDialog } from '../node-toolbar/NodeInfoDialog';
import { ImagePreviewDialog } from './ImagePreviewDialog';
import { SuperResolveDialog } from './SuperResolveDialog';

export function CanvasDialogs({ api, dialog }: { api: CanvasPageApi; dialog: CanvasDialog }) {
  const node = api.nodes.find((n) => n.id === dialog.nodeId);
  switch (dialog.kind) {
    case 'imagePreview':
      return <ImagePreviewDialog node={node} imageId={dialog.imageId} onClose={api.closeDialog} />;
    case 'superResolve':
      // Offered only for a node with an image; it closes when that image goes.
      return <SuperResolveDialog open={typeof node?.metadata.content === 'string' && node.metadata.content !== ''} onClose={api.closeDialog} />;
    case 'nodeInfo':
      return <NodeInfoDialog node={node} open={node !== undefined} onClose={api.closeDialog} />;
    default:
      return null;
  }
}
