import { createBrowserRouter, Outlet, type RouteObject } from 'react-router-dom';

import { AccountSyncProvider } from '../account/AccountSyncProvider';
import { AuthGate } from '../account/AuthGate';
import { LoginPage } from '../account/LoginPage';
import { useSessionStore } from '../account/sessionStore';
import { useAiConfigStore } from '../ai/aiConfigStore';
import { CanvasPageRoute } from '../canvas/CanvasPageRoute';
import { registerE2EHook } from './e2eHooks';
import { AppLayout } from './layout/AppLayout';
import { HomePage } from './pages/HomePage';
import { NotFoundPage } from './pages/NotFoundPage';
import { PageViewTracker } from './PageViewTracker';
import {
  AssetsPage,
  DirectorDeskPage,
  EcommerceStudioPage,
  ImageStudioPage,
  ProjectListPage,
  PromptLibraryPage,
  SettingsPage,
  VideoStudioPage,
} from './placeholders/PlaceholderPage';

function GatedLayout() {
  return (
    <AuthGate>
      <AccountSyncProvider>
        <AppLayout>
          <PageViewTracker />
          <Outlet />
        </AppLayout>
      </AccountSyncProvider>
    </AuthGate>
  );
}

export const appRoutes: RouteObject[] = [
  { path: '/login', element: <LoginPage /> },
  {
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
];

export const appRouter = createBrowserRouter(appRoutes);
registerE2EHook('router', appRouter);
registerE2EHook('sessionStore', useSessionStore);
registerE2EHook('aiConfigStore', useAiConfigStore);
