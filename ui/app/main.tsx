// Page entry. Order matters: catalogue and stores first, then analytics, fonts, mount. Canvas
// code (its stores and node kinds) loads with the first page that needs it.
// First: takes the page's own fetch before any other code runs.
import '../extensions/pluginGuard';
import './i18n';
import './theme/themeStore';
import './styles.css';
import './theme/theme.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from 'react-router-dom';

import { useSessionStore } from '../account/sessionStore';
import { captureStaticSignIn, dropCarriedSignIn, staticSignInAttribute } from '../account/signInHandover';
import { e2eHooksEnabled } from './e2eHooks';
import { startAnalytics } from './analytics';
import { AppProviders } from './AppProviders';
import { appRouter, redirectSignedOutBeforeMount } from './router';

// The start-up benchmark reads these marks.
performance.mark('entry evaluated');
startAnalytics();
// The saved session is looked up while the widget sheet applies. A keyring that answers at once
// with none makes the first render the sign-in page; a slow one, or a saved session still being
// checked online, is not waited for: the gate shows its waiting screen as before. While the
// document's static sign-in form is on screen it is waited for longer, so the form is not
// swapped for the waiting screen and back.
const staticSignInShown = document.querySelector(`#root > [${staticSignInAttribute}]`) !== null;
const sessionLookupMs = staticSignInShown ? 1000 : 50;
const sessionLookup = Promise.race([
  useSessionStore.getState().initialize(),
  new Promise((resolve) => setTimeout(resolve, sessionLookupMs)),
]);

function mountPage() {
  document.body.style.fontFamily =
    '"SF Pro Display", "SF Pro Text", "PingFang SC", "Microsoft YaHei", "Helvetica Neue", sans-serif';
  const mount = document.getElementById('root');
  if (!mount) return;
  // The suite waits for this flag; with its hooks on it also waits for them.
  const ready = () => (document.documentElement.dataset.moduleReady = 'true');
  if (e2eHooksEnabled()) void import('./e2eTestHooks').then(ready);
  else ready();
  // A session found after all: what was typed into the static form is not needed.
  useSessionStore.subscribe((s) => s.session && dropCarriedSignIn());
  const TakeStaticSignIn = () => {
    captureStaticSignIn(mount);
    return null;
  };
  createRoot(mount).render(
    <StrictMode>
      <TakeStaticSignIn />
      <AppProviders>
        {/* Page changes stay transitions: an edit made in the same task as a route change renders,
            and is saved to its own project, before the next page takes over. */}
        <RouterProvider router={appRouter} />
      </AppProviders>
    </StrictMode>,
  );
}

/** Whether the widget set will find the static sheet's record of its styles (see scripts/antd-styles.tsx). */
function widgetRecordVisible(): boolean {
  const probe = document.createElement('div');
  probe.className = 'data-ant-cssinjs-cache-path';
  probe.style.display = 'none';
  document.body.appendChild(probe);
  const content = getComputedStyle(probe).content;
  probe.remove();
  return !!content && content !== 'none' && content !== 'normal';
}

/**
 * The widget set's static sheet, linked as print media so it does not hold the first paint back,
 * applies before the first render: the widget set reads its record once, and a widget rendered
 * before that would generate its styles anew. The web view takes the changed media in at a frame
 * of its choosing, so the record is looked for frame by frame. Never held back for more than 1.5 s
 * (a sheet that never loads): without it the widget set makes its styles itself.
 */
function widgetStylesReady(): Promise<unknown> {
  if (import.meta.env.DEV) return import('virtual:antd-styles.css');
  const link = document.getElementById('widget-styles') as HTMLLinkElement | null;
  if (!link) return Promise.resolve();
  return new Promise<void>((resolve) => {
    let done = false;
    const finish = () => {
      done = true;
      resolve();
    };
    setTimeout(finish, 1500);
    const check = () => {
      if (done) return;
      if (widgetRecordVisible()) finish();
      else requestAnimationFrame(check);
    };
    const apply = () => {
      link.media = 'all';
      check();
    };
    if (link.sheet) apply();
    else {
      link.addEventListener('load', apply, { once: true });
      link.addEventListener('error', finish, { once: true });
    }
  });
}

// The build runs this after the first frame, when the markup is in (see vite.config.ts).
void Promise.all([widgetStylesReady(), sessionLookup])
  .then(() => redirectSignedOutBeforeMount(appRouter, useSessionStore.getState()))
  .catch(() => undefined)
  .then(() => {
    performance.mark('mount');
    mountPage();
  });
