// Page entry. Order matters: catalogue and stores first, then node kinds, analytics, fonts, mount.
import './i18n';
import './theme/themeStore';
import '../canvas-model/canvasStore';
import '../canvas-model/media/e2eHandles';
import '../canvas/mediaBinding';
import './styles.css';
import './theme/theme.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from 'react-router-dom';

import { useCanvasStore } from '../canvas-model/canvasStore';
import { registerBuiltinNodeTypes } from '../canvas-model/nodeRegistry';
import { registerE2EHook } from './e2eHooks';
import { startAnalytics } from './analytics';
import { AppProviders } from './AppProviders';
import { appRouter } from './router';
import '../shell/shellFetchHook';
import '../ai/e2eHooks';

registerBuiltinNodeTypes();
registerE2EHook('canvasStore', useCanvasStore);
startAnalytics();
document.body.style.fontFamily =
  '"SF Pro Display", "SF Pro Text", "PingFang SC", "Microsoft YaHei", "Helvetica Neue", sans-serif';

const mount = document.getElementById('root');
if (mount) {
  document.documentElement.dataset.moduleReady = 'true';
  createRoot(mount).render(
    <StrictMode>
      <AppProviders>
        <RouterProvider router={appRouter} />
      </AppProviders>
    </StrictMode>,
  );
}
