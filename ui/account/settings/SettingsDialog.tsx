// The settings dialog as the header mounts it: a shell that watches the store and loads the
// dialog's chunk the first time it opens, so start-up carries none of it.
import { useState } from 'react';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { lazyPage } from '../../app/lazyPage';

/** The chunk the dialog and the "/config" page share. */
export const loadSettingsChunk = () => import('./settingsChunk');

const Nothing = () => null;
const SettingsDialogFrame = lazyPage(() => loadSettingsChunk().then((m) => m.SettingsDialogFrame), Nothing);

export function SettingsDialog() {
  const open = useAiConfigStore((s) => s.isConfigOpen);
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  return opened ? <SettingsDialogFrame /> : null;
}
