import { useEffect, useState } from 'react';

import { CanvasLoadingPlaceholder } from './CanvasLoadingPlaceholder';
import { CanvasPage, type CanvasSlots } from './CanvasPage';

/** The element of "/canvas/:id": the placeholder paints first, the page mounts right after. */
export function CanvasPageRoute({ slots }: { slots?: CanvasSlots }) {
  const [ready, setReady] = useState(false);
  useEffect(() => setReady(true), []);
  if (!ready) return <CanvasLoadingPlaceholder />;
  return <CanvasPage slots={slots} />;
}
