// What every page that reads or edits canvases needs before it renders: the project store (it
// starts loading from IndexedDB on import), the built-in node kinds and the media seam.
import '../canvas/mediaBinding';
import { useCanvasStore } from './canvasStore';
import { registerBuiltinNodeTypes } from './nodeRegistry';
import { registerE2EHook } from '../app/e2eHooks';

registerBuiltinNodeTypes();
registerE2EHook('canvasStore', useCanvasStore);
