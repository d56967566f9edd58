// The stage view the editors share, the zoom row under it, and the dialog's load error.
import { Alert, Button } from 'antd';
import { ZoomIn, ZoomOut } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { ReleasingImage } from './ReleasingImage';
import type { EditorStageController } from './useEditorStage';

export function EditorStage({ stage, height, media, children, name }: { stage: EditorStageController; height: CSSProperties['height']; media: ReactNode; children?: ReactNode; name: string }) {
  return (
    <div
      ref={stage.viewportRef}
      data-editor-viewport={name}
      className="relative rounded-lg select-none"
      style={{ height, background: 'repeating-conic-gradient(#8882 0% 25%, transparent 0% 50%) 0 0 / 20px 20px', ...stage.viewportStyle }}
      {...stage.panHandlers}
      onContextMenu={(e) => e.preventDefault()}
    >
      <div style={{ position: 'relative', width: stage.contentSize.width, height: stage.contentSize.height }}>
        <div ref={stage.stageRef} data-editor-stage style={{ position: 'absolute', ...stage.stageBox }}>
          <div style={{ position: 'absolute', left: 0, top: 0, ...stage.mediaBox }}>{media}</div>
          {children}
        </div>
      </div>
    </div>
  );
}

export function ZoomRow({ stage }: { stage: EditorStageController }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-1" data-editor-zoom>
      <Button size="small" type="text" icon={<ZoomOut size={15} />} aria-label={t('canvas.editors.zoomOut')} title={t('canvas.editors.zoomOut')} disabled={!stage.canZoomOut} onClick={stage.zoomOut} />
      <Button size="small" type="text" data-editor-zoom-value onClick={stage.resetZoom} style={{ minWidth: 52 }}>
        {Math.round(stage.zoom * 100)}%
      </Button>
      <Button size="small" type="text" icon={<ZoomIn size={15} />} aria-label={t('canvas.editors.zoomIn')} title={t('canvas.editors.zoomIn')} disabled={!stage.canZoomIn} onClick={stage.zoomIn} />
    </div>
  );
}

export function LoadFailed() {
  const { t } = useTranslation();
  return <Alert type="error" showIcon message={t('canvas.editors.loadFailed')} data-editor-load-failed />;
}

export function StageImage({ src }: { src: string }) {
  return <ReleasingImage src={src} alt="" draggable={false} style={{ width: '100%', height: '100%', display: 'block', pointerEvents: 'none' }} />;
}
