// The project list's chunk entry.
import '../../canvas-model/canvasBoot';

export { ProjectListPage } from './ProjectListPage';
