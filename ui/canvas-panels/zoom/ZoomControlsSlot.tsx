import { pageSlot } from '../../canvas/pageSlot';
import { ZoomControls } from './ZoomControls';

export const ZoomControlsSlot = pageSlot(['viewport', 'isMiniMapOpen'], function ZoomControlsSlot({ api }) {
  return <ZoomControls scale={api.viewport.k} onScaleChange={api.zoomTo} onReset={api.resetView} isMiniMapOpen={api.isMiniMapOpen} onToggleMiniMap={api.toggleMiniMap} />;
});
