// A page that throws while rendering: every route shows the one error screen, in the user's
// language, with its way back.
import 'fake-indexeddb/auto';

import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider, type RouteObject } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { useSessionStore } from '../account/sessionStore';
import { signIn } from '../account/testSession';
import { useCanvasStore } from '../canvas-model/canvasStore';
import type { CanvasProject } from '../canvas-model/types';
import { AppProviders } from './AppProviders';
import { i18n, setLanguage } from './i18n';
import { appRoutes } from './router';

const everyRoute = (routes: RouteObject[]): RouteObject[] => routes.flatMap((r) => [r, ...everyRoute(r.children ?? [])]);

const before = useCanvasStore.getState();
beforeEach(() => {
  signIn(useSessionStore);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(async () => {
  vi.restoreAllMocks();
  act(() => useCanvasStore.setState({ hydrated: before.hydrated, loadFailed: before.loadFailed, projects: before.projects }));
  await act(async () => setLanguage('zh-CN'));
});

describe('route error screen', () => {
  it('is set on every route, the layout and each page under it', () => {
    const routes = everyRoute(appRoutes);
    expect(routes.length).toBeGreaterThan(10);
    for (const route of routes) expect(route.errorElement, route.path ?? route.id).toBeTruthy();
  });

  it('replaces a page that throws with what happened, in both languages, and a way back home', async () => {
    // A project record that slipped past every check: its title is a record.
    const broken = { id: 'p1', title: { text: 'x' }, createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z', nodes: [], connections: [] };
    act(() => useCanvasStore.setState({ hydrated: true, loadFailed: false, projects: [broken as unknown as CanvasProject] }));
    const router = createMemoryRouter(appRoutes, { initialEntries: ['/canvas'] });
    render(
      <AppProviders>
        <RouterProvider router={router} />
      </AppProviders>,
    );
    // Page chunks compile on their first load here, seconds on a busy machine.
    const zh = i18n.getFixedT('zh-CN');
    expect(await screen.findByText(zh('common.pageFailed'), {}, { timeout: 10_000 })).toBeInTheDocument();
    expect(screen.queryByText(/Unexpected Application Error/)).toBeNull();
    // The header stays: the screen takes the page's place inside the layout.
    expect(screen.getByRole('banner')).toBeInTheDocument();
    await act(async () => setLanguage('en-US'));
    const en = i18n.getFixedT('en-US');
    expect(screen.getByText(en('common.pageFailed'))).toBeInTheDocument();
    const shown = within(screen.getByRole('alert'));
    expect(shown.getByRole('link', { name: en('canvas.projects') })).toHaveAttribute('href', '/canvas');
    fireEvent.click(shown.getByRole('link', { name: en('notFound.home') }));
    expect(router.state.location.pathname).toBe('/');
    expect(await screen.findByTestId('header-nav')).toBeInTheDocument();
    expect(screen.queryByText(en('common.pageFailed'))).toBeNull();
  });
});
