// Mounted once among the root providers: the silent check 3 s after start, and the dialog's view,
// whose code loads the first time the dialog opens.
import { lazy, Suspense, useEffect, useState } from 'react';

import { registerE2EHook } from '../../app/e2eHooks';
import { useUpdaterStore } from './updaterStore';

const SILENT_CHECK_DELAY_MS = 3000;

registerE2EHook('updaterStore', useUpdaterStore);

const UpdateDialogView = lazy(() => import('./UpdateDialogView'));

export function UpdateDialog() {
  const open = useUpdaterStore((s) => s.open);
  // Once shown, the view stays mounted so that closing plays the modal's own exit.
  const [shown, setShown] = useState(false);
  if (open && !shown) setShown(true);
  useEffect(() => {
    const timer = window.setTimeout(() => void useUpdaterStore.getState().checkForUpdates(false), SILENT_CHECK_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, []);
  if (!shown) return null;
  return (
    <Suspense fallback={null}>
      <UpdateDialogView />
    </Suspense>
  );
}
