import { createBrowserRouter, Outlet, type RouteObject } from 'react-router-dom';

import { CanvasPageRoute } from '../canvas/CanvasPageRoute';
import { registerE2EHook } from './e2eHooks';
import { AppLayout } from './layout/AppLayout';
import { NotFoundPage } from './pages/NotFoundPage';
import { PageViewTracker } from './PageViewTracker';
import { AuthGate } from './placeholders/AuthGate';
import {
  AssetsPage,
  DirectorDeskPage,
  EcommerceStudioPage,
  HomePage,
  ImageStudioPage,
  LoginPage,
  ProjectListPage,
  PromptLibraryPage,
  SettingsPage,
  VideoStudioPage,
} from './placeholders/PlaceholderPage';

function GatedLayout() {
  return (
    <AuthGate>
      <AppLayout>
        <PageViewTracker />
        <Outlet />
      </AppLayout>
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
