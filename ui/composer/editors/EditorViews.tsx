// The editor of one dialog kind, wired to what its result becomes.
import type { TFunction } from 'i18next';

import type { EditorDialogKind } from '../../canvas/canvasDialogs';
import { cropToNewNode, splitToNodes, upscaleToNewNode, type EditorResultHost } from '../../canvas/node-actions/editorResults';
import type { CanvasPageApi } from '../../canvas/pageApi';
import type { CanvasNode } from '../../canvas-model/types';
import { AngleEditor } from './AngleEditor';
import { CropEditor } from './CropEditor';
import { MaskEditor } from './MaskEditor';
import { SplitEditor } from './SplitEditor';
import { UpscaleEditor } from './UpscaleEditor';

export default function EditorViews({ api, kind, node, notify, t }: { api: CanvasPageApi; kind: EditorDialogKind; node: CanvasNode | undefined; notify(text: string): void; t: TFunction }) {
  const dataUrl = typeof node?.metadata.content === 'string' ? node.metadata.content : '';
  // The editor closes when its node or picture goes.
  const open = node !== undefined && dataUrl !== '';
  const host: EditorResultHost = { ...api, notify, t: (key, values) => t(key, values) as string };
  const common = { dataUrl, open, onClose: api.closeDialog };
  if (!node) return null;
  switch (kind) {
    case 'crop':
      return <CropEditor {...common} onConfirm={(rect) => void cropToNewNode(host, node, rect)} />;
    case 'split':
      return <SplitEditor {...common} onConfirm={(grid) => void splitToNodes(host, node, grid)} />;
    case 'upscale':
      return <UpscaleEditor {...common} onConfirm={(settings) => void upscaleToNewNode(host, node, settings)} />;
    case 'maskEdit':
      return (
        <MaskEditor
          {...common}
          onConfirm={(edit) => {
            api.closeDialog();
            void api.generation.maskEditToNewNode(node, edit);
          }}
        />
      );
    case 'angle':
      return (
        <AngleEditor
          {...common}
          onConfirm={(angle) => {
            api.closeDialog();
            void api.generation.angleEditToNewNode(node, angle);
          }}
        />
      );
  }
}
