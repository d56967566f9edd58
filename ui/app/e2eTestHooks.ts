// Loaded only when the test runtime settings turn the end-to-end hooks on: the suite reaches
// the stores and clients from the first page, before any route has loaded them.
import '../canvas-model/canvasBoot';
import '../canvas-model/media/e2eHandles';
import '../ai/e2eHooks';
import '../shell/shellFetchHook';
import '../library/prompt-sources/e2eHooks';
import '../library/webdav/e2eHooks';

import { useSessionStore } from '../account/sessionStore';
import * as pluginGuard from '../extensions/pluginGuard';
import { registerE2EHook } from './e2eHooks';
import { queryClient } from './queryClient';
import { useThemeStore } from './theme/themeStore';

registerE2EHook('themeStore', useThemeStore);
registerE2EHook('pluginGuard', pluginGuard);
registerE2EHook('sessionStore', useSessionStore);
registerE2EHook('queryClient', queryClient);
