// What every page that reads or edits canvases needs before it renders: the project store (it
// starts loading from IndexedDB on import), the built-in node kinds and the media seam.
import '../canvas/mediaBinding';
import { t } from '../app/i18n';
import { canvasStoreStorage, useCanvasStore } from './canvasStore';
import { noteStoreWarning } from './persist/saveNotice';
import { registerBuiltinNodeTypes } from './nodeRegistry';
import { registerE2EHook } from '../app/e2eHooks';

registerBuiltinNodeTypes();
registerE2EHook('canvasStore', useCanvasStore);
// Lets the suite write what it set up before it navigates, instead of waiting for the delayed write.
registerE2EHook('canvasStoreStorage', { flush: canvasStoreStorage.flush, onWritten: canvasStoreStorage.onWritten });

// A stored project list the pages cannot read opens empty; the user hears of it once per run.
let unreadableNoted = false;
function noteUnreadable(state: { hydrated: boolean; loadFailed: boolean }) {
  if (unreadableNoted || !state.hydrated || !state.loadFailed) return;
  unreadableNoted = true;
  noteStoreWarning(t('common.projectsUnreadable'));
}
noteUnreadable(useCanvasStore.getState());
useCanvasStore.subscribe(noteUnreadable);
