import { act, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useSessionStore } from '../account/sessionStore';
import { useCanvasStore } from '../canvas-model/canvasStore';
import { signIn, signOut, testSession } from '../account/testSession';

import { AppProviders } from './AppProviders';
import { i18n, setLanguage } from './i18n';
import { AppLayout } from './layout/AppLayout';
import { appRoutes, redirectSignedOutBeforeMount } from './router';
import { useThemeStore } from './theme/themeStore';

function renderAt(path: string) {
  const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
  render(
    <AppProviders>
      <RouterProvider router={router} />
    </AppProviders>,
  );
  return router;
}

afterEach(async () => {
  act(() => useThemeStore.getState().setTheme('dark'));
  await act(async () => setLanguage('zh-CN'));
});

describe('AppProviders effects', () => {
  it('keeps the root class and colour scheme in step with the theme store', () => {
    renderAt('/');
    const root = document.documentElement;
    expect(root.classList.contains('dark')).toBe(true);
    expect(root.style.colorScheme).toBe('dark');
    act(() => useThemeStore.getState().setTheme('light'));
    expect(root.classList.contains('dark')).toBe(false);
    expect(root.style.colorScheme).toBe('light');
  });

  it('follows the language with lang, title and description at once', async () => {
    const meta = document.createElement('meta');
    meta.name = 'description';
    document.head.appendChild(meta);
    renderAt('/');
    expect(document.documentElement.lang).toBe('zh-CN');
    expect(document.title).toBe(i18n.getFixedT('zh-CN')('meta.title'));
    await act(async () => setLanguage('en-US'));
    const en = i18n.getFixedT('en-US');
    expect(document.documentElement.lang).toBe('en-US');
    expect(document.title).toBe(en('meta.title'));
    expect(meta.content).toBe(en('meta.description'));
    expect(localStorage.getItem('endless-board:locale')).toBe('en-US');
    meta.remove();
  });
});

describe('routes', () => {
  beforeEach(() => signIn(useSessionStore));

  it.each([
    ['/foo/bar', false],
    ['/canvas', true],
    ['/', true],
  ])('%s shows the header: %s', (path, header) => {
    renderAt(path);
    if (path === '/foo/bar') expect(screen.getByTestId('product-name')).toBeVisible();
    expect(screen.queryByRole('banner') !== null).toBe(header);
  });

  it('opens the home page after a failed load of the projects and says so once', async () => {
    const before = useCanvasStore.getState();
    act(() => useCanvasStore.setState({ hydrated: true, loadFailed: true, projects: [] }));
    const text = i18n.getFixedT('zh-CN')('common.projectsUnreadable');
    const { unmount } = render(
      <AppProviders>
        <RouterProvider router={createMemoryRouter(appRoutes, { initialEntries: ['/'] })} />
      </AppProviders>,
    );
    // The home page is a chunk of its own: its first load here compiles it, seconds on a busy machine.
    expect(await screen.findByText(text, {}, { timeout: 10_000 })).toBeInTheDocument();
    unmount();
    renderAt('/');
    await act(async () => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(screen.queryByText(text)).toBeNull();
    act(() => useCanvasStore.setState({ hydrated: before.hydrated, loadFailed: before.loadFailed, projects: before.projects }));
  });

  it.each([
    ['/canvas/abc', false],
    ['/canvas/abc/', false],
    ['/canvas', true],
    ['/canvas/', true],
  ])('the layout at %s draws the header: %s', (path, header) => {
    const router = createMemoryRouter([{ path: '*', element: <AppLayout>page</AppLayout> }], { initialEntries: [path] });
    render(
      <AppProviders>
        <RouterProvider router={router} />
      </AppProviders>,
    );
    expect(screen.getByText('page')).toBeInTheDocument();
    expect(screen.queryByRole('banner') !== null).toBe(header);
  });

  it('shows the not-found texts with a link home', () => {
    renderAt('/foo/bar');
    expect(screen.getByText('404')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: i18n.t('notFound.home') })).toHaveAttribute('href', '/');
  });

  it.each([
    ['/config', ['/config']],
    ['/canvas', ['/canvas']],
    // "new" and "recent" leave the list for a canvas at once; another value stays on it.
    ['/canvas?mode=other', ['/canvas']],
    ['/', []],
  ])('on %s marks %j active', (path, marked) => {
    renderAt(path);
    const nav = screen.getByTestId('header-nav');
    const active = [...nav.querySelectorAll('a[aria-current="page"]')].map((a) => a.getAttribute('href'));
    expect(active).toEqual(marked);
  });
});

describe('authentication gate', () => {
  it('sends a signed-out visitor of a gated page to the sign-in page, keeping where they were going', async () => {
    signOut(useSessionStore);
    const router = renderAt('/canvas');
    expect(router.state.location.pathname).toBe('/login');
    expect(router.state.location.state).toEqual({ from: '/canvas' });
    expect(await screen.findByRole('heading', { name: '登录 Velmora 画布' })).toBeInTheDocument();
    expect(screen.queryByRole('banner')).toBeNull();
  });

  it('waits with its text while the session is being restored', () => {
    useSessionStore.setState({ initialized: true, loading: true, session: null });
    renderAt('/canvas');
    expect(screen.getByRole('status')).toHaveTextContent('正在连接 Velmora…');
    expect(screen.queryByRole('banner')).toBeNull();
  });

  it('opens the sign-in page of a signed-in user on the home page', () => {
    signIn(useSessionStore);
    const router = renderAt('/login');
    expect(router.state.location.pathname).toBe('/');
    expect(screen.queryByText('密码')).toBeNull();
  });

  const signedOut = { initialized: true, loading: false, session: null };
  it.each([
    ['/', signedOut, '/login', { from: '/' }],
    ['/canvas/p1', signedOut, '/login', { from: '/canvas/p1' }],
    // Not behind the gate: the sign-in page itself and a path no route matches.
    ['/login', signedOut, '/login', null],
    ['/foo/bar', signedOut, '/foo/bar', null],
    // Still being restored, or restored: the gate decides when it renders.
    ['/', { initialized: false, loading: false, session: null }, '/', null],
    ['/', { initialized: true, loading: true, session: null }, '/', null],
    ['/', { initialized: true, loading: false, session: testSession }, '/', null],
  ])('before the first render, %s with %j goes to %s', async (path, session, to, state) => {
    const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
    await redirectSignedOutBeforeMount(router, session);
    expect(router.state.location.pathname).toBe(to);
    expect(router.state.location.state).toEqual(state);
  });
});
