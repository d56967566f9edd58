import { act, render } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const loaders = () => [...document.head.querySelectorAll('script[src]')].map((s) => s.getAttribute('src'));

beforeEach(() => {
  document.head.innerHTML = '';
  delete window.dataLayer;
  delete window.gtag;
  delete window._hmt;
  vi.resetModules();
});
afterEach(() => {
  delete window.__RUNTIME_CONFIG__;
});

describe('analytics start', () => {
  it('loads the loader for a trimmed id once and ignores a number', async () => {
    window.__RUNTIME_CONFIG__ = { ANALYTICS_GA4_ID: '  G-AB 1  ', ANALYTICS_BAIDU_ID: 42 };
    const { startAnalytics } = await import('./analytics');
    startAnalytics();
    startAnalytics();
    expect(loaders()).toEqual(['https://www.googletagmanager.com/gtag/js?id=G-AB%201']);
    expect(window._hmt).toBeUndefined();
    const entries = (window.dataLayer ?? []).map((args) => [...(args as unknown[])]);
    expect(entries[0][0]).toBe('js');
    expect(entries[1]).toEqual(['config', 'G-AB 1', { send_page_view: false }]);
  });

  it('keeps analytics off without settings', async () => {
    const { startAnalytics, trackPageView } = await import('./analytics');
    startAnalytics();
    trackPageView('/x');
    expect(loaders()).toEqual([]);
    expect(window.dataLayer).toBeUndefined();
  });

  it('reports Baidu page views into an existing queue', async () => {
    window.__RUNTIME_CONFIG__ = { ANALYTICS_BAIDU_ID: 'abc/1' };
    window._hmt = [['existing']];
    const { startAnalytics, trackPageView } = await import('./analytics');
    startAnalytics();
    trackPageView('/canvas?x=1');
    expect(loaders()).toEqual(['https://hm.baidu.com/hm.js?abc%2F1']);
    expect(window._hmt).toEqual([['existing'], ['_trackPageview', '/canvas?x=1']]);
  });
});

describe('page views', { timeout: 60_000 }, () => {
  it('reports gated pages, each path or query change, and not /login or unknown paths', async () => {
    window.__RUNTIME_CONFIG__ = { ANALYTICS_GA4_ID: 'G-1' };
    const { startAnalytics } = await import('./analytics');
    const { appRoutes } = await import('./router');
    const { useSessionStore } = await import('../account/sessionStore');
    const { signIn, signOut } = await import('../account/testSession');
    startAnalytics();
    const views = () =>
      (window.dataLayer ?? [])
        .map((args) => [...(args as unknown[])])
        .filter((a) => a[1] === 'page_view')
        .map((a) => (a[2] as { page_path: string }).page_path);

    const router = createMemoryRouter(appRoutes, { initialEntries: ['/login'] });
    render(<RouterProvider router={router} />);
    await act(() => router.navigate('/foo/bar'));
    expect(views()).toEqual([]);
    act(() => signIn(useSessionStore));
    await act(() => router.navigate('/canvas'));
    await act(() => router.navigate('/canvas?x=1'));
    act(() => signOut(useSessionStore));
    await act(() => router.navigate('/login'));
    expect(views()).toEqual(['/canvas', '/canvas?x=1']);
  });
});
