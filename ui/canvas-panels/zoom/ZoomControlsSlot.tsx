import type { CanvasPageApi } from '../../canvas/pageApi';
import { ZoomControls } from './ZoomControls';

export function ZoomControlsSlot({ api }: { api: CanvasPageApi }) {
  return <ZoomControls scale={api.viewport.k} onScaleChange={api.zoomTo} onReset={api.resetView} isMiniMapOpen={api.isMiniMapOpen} onToggleMiniMap={api.toggleMiniMap} />;
}
