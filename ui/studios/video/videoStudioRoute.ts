// The route chunk of Video Studio.
export { VideoStudioPage } from './VideoStudioPage';
