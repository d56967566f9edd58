// The canvas page's chunk entry.
import '../canvas-model/canvasBoot';

export { CanvasPageRoute } from './CanvasPageRoute';
