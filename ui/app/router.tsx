import { createBrowserRouter, matchRoutes, Outlet, type RouteObject } from 'react-router-dom';

import { AccountSyncProvider } from '../account/AccountSyncProvider';
import { AuthGate, AuthWaitingScreen } from '../account/AuthGate';
import { LoginPage } from '../account/LoginPage';
import { loadSettingsChunk } from '../account/settings/SettingsDialog';
import { useSessionStore, type SessionState } from '../account/sessionStore';
import { useAiConfigStore } from '../ai/aiConfigStore';
import { CanvasLoadingPlaceholder } from '../canvas/CanvasLoadingPlaceholder';
import { registerE2EHook } from './e2eHooks';
import { AppLayout } from './layout/AppLayout';
import { lazyPage } from './lazyPage';
import { NotFoundPage } from './pages/NotFoundPage';
import { PageViewTracker } from './PageViewTracker';
import { firstPageShown, prefetchWhenShown, useMarkPageShown } from './prefetch';

// Every page behind the gate is a chunk of its own, loaded on its first visit.
const HomePage = lazyPage(() => import('./pages/homeRoute').then((m) => m.HomePage), AuthWaitingScreen);
const CanvasPageRoute = lazyPage(() => import('../canvas/canvasRoute').then((m) => m.CanvasPageRoute), CanvasLoadingPlaceholder);
const ImageStudioPage = lazyPage(() => import('../studios/image/imageStudioRoute').then((m) => m.ImageStudioPage), AuthWaitingScreen);
const VideoStudioPage = lazyPage(() => import('../studios/video/videoStudioRoute').then((m) => m.VideoStudioPage), AuthWaitingScreen);
const DirectorDeskPage = lazyPage(() => import('../studios/director/directorRoute').then((m) => m.DirectorDeskPage), AuthWaitingScreen);
const EcommerceStudioPage = lazyPage(() => import('../studios/ecommerce/ecommerceRoute').then((m) => m.EcommerceStudioPage), AuthWaitingScreen);
const AssetsPage = lazyPage(() => import('../library/assets/assetsRoute').then((m) => m.AssetsPage), AuthWaitingScreen);
const PromptLibraryPage = lazyPage(() => import('../library/prompt-library/promptLibraryRoute').then((m) => m.PromptLibraryPage), AuthWaitingScreen);
const ProjectListPage = lazyPage(() => import('../library/projects/projectListRoute').then((m) => m.ProjectListPage), AuthWaitingScreen);
const SettingsPage = lazyPage(() => loadSettingsChunk().then((m) => m.SettingsPage), AuthWaitingScreen);
// Loaded only when a page fails, so the first chunk carries none of it.
const RouteErrorScreen = lazyPage(() => import('./pages/RouteErrorScreen').then((m) => m.RouteErrorScreen), () => null);

function MarkPageShown() {
  useMarkPageShown();
  return null;
}

function GatedLayout() {
  return (
    <AuthGate>
      <AccountSyncProvider>
        <AppLayout>
          <MarkPageShown />
          <PageViewTracker />
          <Outlet />
        </AppLayout>
      </AccountSyncProvider>
    </AuthGate>
  );
}

const gatedRouteId = 'gated';

/** Every route, the layout and each page under it, shows the same error screen with a way back. */
function withErrorScreens(routes: RouteObject[]): RouteObject[] {
  return routes.map((route) => ({ ...route, errorElement: <RouteErrorScreen />, ...(route.children ? { children: withErrorScreens(route.children) } : {}) }) as RouteObject);
}

export const appRoutes: RouteObject[] = withErrorScreens([
  { path: '/login', element: <LoginPage /> },
  {
    id: gatedRouteId,
    element: <GatedLayout />,
    children: [
      { path: '/', element: <HomePage /> },
      { path: '/image', element: <ImageStudioPage /> },
      { path: '/video', element: <VideoStudioPage /> },
      { path: '/director', element: <DirectorDeskPage /> },
      { path: '/ecommerce', element: <EcommerceStudioPage /> },
      { path: '/assets', element: <AssetsPage /> },
      { path: '/prompts', element: <PromptLibraryPage /> },
      { path: '/canvas', element: <ProjectListPage /> },
      { path: '/canvas/:id', element: <CanvasPageRoute /> },
      { path: '/config', element: <SettingsPage /> },
    ],
  },
  { path: '*', element: <NotFoundPage /> },
]);

export const appRouter = createBrowserRouter(appRoutes);

type AppRouter = Pick<typeof appRouter, 'state' | 'navigate'>;

/**
 * The gate's redirect, made before the first render when the session is already known to be
 * absent: the first render is then the sign-in page itself rather than the gate handing over.
 */
export async function redirectSignedOutBeforeMount(router: AppRouter, session: Pick<SessionState, 'initialized' | 'loading' | 'session'>): Promise<void> {
  if (!session.initialized || session.loading || session.session) return;
  const { pathname } = router.state.location;
  if (!matchRoutes(appRoutes, pathname)?.some((m) => m.route.id === gatedRouteId)) return;
  await router.navigate('/login', { replace: true, state: { from: pathname } });
}
// The page a user most likely opens next: home from the sign-in page, a canvas from home. It
// loads once the first page is on screen, and is chosen then: the gate may redirect before that.
prefetchWhenShown(firstPageShown, () => (appRouter.state.location.pathname === '/' ? CanvasPageRoute : HomePage).prefetch());
registerE2EHook('router', appRouter);
registerE2EHook('sessionStore', useSessionStore);
registerE2EHook('aiConfigStore', useAiConfigStore);
