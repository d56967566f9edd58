// The home page's chunk entry.
import '../../canvas-model/canvasBoot';

export { HomePage } from './HomePage';
