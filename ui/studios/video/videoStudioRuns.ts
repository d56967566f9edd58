// The page's one set of video runs and its clean-up roots, loaded with Video Studio's chunk.
import { createStudioCleanupSource } from '../frame/studioCleanup';
import { createVideoRuns, pageVideoRunDeps } from './videoRuns';

// The upload grace is shorter than a slow task: the strip and unlogged results count as live.
export const videoStudioCleanup = createStudioCleanupSource('videoStudio');

export const videoStudioRuns = createVideoRuns({ ...pageVideoRunDeps, cleanup: videoStudioCleanup });
