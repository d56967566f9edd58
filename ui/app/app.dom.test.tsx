import { act, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import { AppProviders } from './AppProviders';
import { i18n, setLanguage } from './i18n';
import { appRoutes } from './router';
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
  it.each([
    ['/foo/bar', false],
    ['/login', false],
    ['/image', true],
    ['/canvas/abc', true],
    ['/', true],
  ])('%s shows the header: %s', (path, header) => {
    renderAt(path);
    expect(screen.getByTestId('product-name')).toBeVisible();
    expect(screen.queryByRole('banner') !== null).toBe(header);
  });

  it('shows the not-found texts with a link home', () => {
    renderAt('/foo/bar');
    expect(screen.getByText('404')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: i18n.t('notFound.home') })).toHaveAttribute('href', '/');
  });

  it('marks the active navigation entry', () => {
    renderAt('/config');
    const active = screen.getAllByRole('link').filter((link) => link.getAttribute('aria-current') === 'page');
    expect(active.map((a) => a.getAttribute('href'))).toEqual(['/config']);
  });
});
