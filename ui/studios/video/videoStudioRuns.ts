// The page's one set of video runs, loaded with Video Studio's chunk.
import { registerCleanupSource } from '../../canvas-model/media/blobCleanup';
import { createVideoRuns, pageVideoRunDeps } from './videoRuns';

export const videoStudioRuns = createVideoRuns(pageVideoRunDeps);

// The upload grace is shorter than a slow task: the strip and unlogged results count as live.
registerCleanupSource('videoStudio', { status: () => 'ready', roots: () => videoStudioRuns.unloggedRoots() });
