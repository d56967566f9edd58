import { useEffect, useState } from 'react';

import { registerE2EHook } from '../app/e2eHooks';
import { useCanvasStore } from '../canvas-model/canvasStore';
import { CanvasLoadingPlaceholder } from './CanvasLoadingPlaceholder';
import { CanvasPage, type CanvasSlots } from './CanvasPage';
import { canvasRouteSlots } from './canvasRouteSlots';

registerE2EHook('canvasStore', useCanvasStore);

/** The element of "/canvas/:id": the placeholder paints first, the page mounts right after. */
export function CanvasPageRoute({ slots }: { slots?: CanvasSlots }) {
  const [ready, setReady] = useState(false);
  useEffect(() => setReady(true), []);
  if (!ready) return <CanvasLoadingPlaceholder />;
  return <CanvasPage slots={slots ?? canvasRouteSlots} />;
}
