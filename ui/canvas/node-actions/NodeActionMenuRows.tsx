// The context menu's node rows: the three video frame captures (on a video with content) and
// Duplicate. Delete stays with the menu itself.
import { useTranslation } from 'react-i18next';

import type { CanvasContextMenuState } from '../CanvasMenus';
import type { CanvasPageApi } from '../pageApi';
import { nodeActions } from './nodeActions';
import type { VideoFrame } from './videoFrames';

const frameRows: ReadonlyArray<[VideoFrame, string]> = [
  ['first', 'canvas.videoFrames.first'],
  ['last', 'canvas.videoFrames.last'],
  ['current', 'canvas.videoFrames.current'],
];

function Row({ label, action, onClick }: { label: string; action: string; onClick(): void }) {
  return (
    <button type="button" role="menuitem" data-menu-action={action} className="flex items-start rounded-lg px-3 py-1.5 text-left hover:bg-black/10" onClick={onClick}>
      {label}
    </button>
  );
}

export function NodeActionMenuRows({ api, menu, close }: { api: CanvasPageApi; menu: CanvasContextMenuState; close(): void }) {
  const { t } = useTranslation();
  if (menu.type !== 'node' || !menu.nodeId) return null;
  const nodeId = menu.nodeId;
  const node = api.nodes.find((n) => n.id === nodeId);
  const canCapture = node?.type === 'video' && Boolean(node.metadata.content);
  return (
    <>
      {canCapture && (
        <>
          {frameRows.map(([which, key]) => (
            <Row key={which} action={`capture-${which}`} label={t(key)} onClick={() => void nodeActions(api).captureVideoFrame(nodeId, which)} />
          ))}
          <div role="separator" className="my-1 h-px opacity-20" style={{ background: 'currentColor' }} />
        </>
      )}
      <Row
        action="duplicate"
        label={t('canvas.controls.duplicate')}
        onClick={() => {
          nodeActions(api).duplicateNode(nodeId);
          close();
        }}
      />
    </>
  );
}
