// The route chunk of Image Studio.
export { ImageStudioPage } from './ImageStudioPage';
