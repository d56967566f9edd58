// Gives the end-to-end suite a handle on shellFetch (inert outside test runs).
import { registerE2EHook } from '../app/e2eHooks';
import { shellFetch } from './shellFetch';

registerE2EHook('shellFetch', shellFetch);
