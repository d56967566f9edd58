// Director Desk's chunk entry: its store starts loading with it.
export { DirectorDeskPage } from './DirectorDeskPage';
