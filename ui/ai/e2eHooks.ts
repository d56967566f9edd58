// Gives the end-to-end suite a handle on the AI clients (inert outside test runs).
import { registerE2EHook } from '../app/e2eHooks';
import { editImages, generateImages } from './imageClient';
import { scriptHttpRequest } from './modelScript';
import { generateText } from './textClient';
import type { VideoResult } from './requestTypes';
import { readVideoFrame } from './videoFrame';

// The video client loads on first use, as in the app: the hooks' own chunk list stays as it was.
const storeVideoResult = (result: VideoResult) => import('./videoClient').then((m) => m.storeVideoResult(result));

registerE2EHook('aiClients', { generateImages, editImages, generateText, readVideoFrame, storeVideoResult, scriptHttpRequest });
