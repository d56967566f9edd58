// The asset picker has no caller in the canvas yet (the studios will be its first): the
// end-to-end suite mounts it on its own here, and reads what it hands back.
import { useState } from 'react';
import { createRoot } from 'react-dom/client';

import { AppProviders } from '../../app/AppProviders';
import { AssetPickerDialog } from './AssetPickerDialog';
import type { AssetInsertion } from './assetToInsertion';

export function mountAssetPicker(): { insertions: AssetInsertion[]; close(): void } {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  const insertions: AssetInsertion[] = [];
  function Picker() {
    const [open, setOpen] = useState(true);
    return <AssetPickerDialog open={open} onInsert={(x) => insertions.push(x)} onClose={() => setOpen(false)} />;
  }
  root.render(
    <AppProviders>
      <Picker />
    </AppProviders>,
  );
  return {
    insertions,
    close: () => {
      root.unmount();
      host.remove();
    },
  };
}
