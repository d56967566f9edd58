// Gives the end-to-end suite a handle on the AI clients (inert outside test runs).
import { registerE2EHook } from '../app/e2eHooks';
import { editImages, generateImages } from './imageClient';
import { scriptHttpRequest } from './modelScript';
import { generateText } from './textClient';
import { storeVideoResult } from './videoClient';
import { readVideoFrame } from './videoFrame';

registerE2EHook('aiClients', { generateImages, editImages, generateText, readVideoFrame, storeVideoResult, scriptHttpRequest });
