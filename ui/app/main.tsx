// Page entry. Order matters: catalogue and stores first, then analytics, fonts, mount. Canvas
// code (its stores and node kinds) loads with the first page that needs it.
import './i18n';
import './theme/themeStore';
import 'virtual:antd-styles.css';
import './styles.css';
import './theme/theme.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from 'react-router-dom';

import { e2eHooksEnabled } from './e2eHooks';
import { startAnalytics } from './analytics';
import { AppProviders } from './AppProviders';
import { appRouter } from './router';

startAnalytics();
document.body.style.fontFamily =
  '"SF Pro Display", "SF Pro Text", "PingFang SC", "Microsoft YaHei", "Helvetica Neue", sans-serif';

const mount = document.getElementById('root');
if (mount) {
  // The suite waits for this flag; with its hooks on it also waits for them.
  const ready = () => (document.documentElement.dataset.moduleReady = 'true');
  if (e2eHooksEnabled()) void import('./e2eTestHooks').then(ready);
  else ready();
  createRoot(mount).render(
    <StrictMode>
      <AppProviders>
        <RouterProvider router={appRouter} />
      </AppProviders>
    </StrictMode>,
  );
}
