import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useSessionStore } from '../../account/sessionStore';
import { signIn, signOut } from '../../account/testSession';
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { AppProviders } from '../AppProviders';
import { i18n } from '../i18n';
import { useThemeStore } from '../theme/themeStore';
import { AppLayout } from './AppLayout';
import { HeaderActions } from './HeaderActions';
import { activeSlugOf, isProjectPath, navItems } from './navItems';

// The header reaches the agent store only through its dynamic import: this stands in for it.
const agent = vi.hoisted(() => {
  let release: () => void = () => {};
  const connectOnMount = vi.fn(() => new Promise<void>((r) => (release = r)));
  return { connectOnMount, release: () => release() };
});
vi.mock('../../extensions/agentStore', () => ({ useAgentStore: { connectOnMount: agent.connectOnMount } }));

const original = useSessionStore.getState();
afterEach(() => useSessionStore.setState(original, true));

function renderAt(path: string, element = <AppLayout>page</AppLayout>) {
  const router = createMemoryRouter([{ path: '*', element }], { initialEntries: [path] });
  render(
    <AppProviders>
      <RouterProvider router={router} />
    </AppProviders>,
  );
  return router;
}

describe('navigation rules', () => {
  it.each([
    ['/', undefined, false],
    ['/canvas', 'canvas', false],
    ['/canvas/', 'canvas', false],
    ['/canvas/abc', 'canvas', true],
    ['//config', 'config', false],
    ['/config/webdav', 'config', false],
    ['/login', undefined, false],
    ['/canvasx', undefined, false],
  ])('%s: active %s, project page %s', (path, slug, project) => {
    expect(activeSlugOf(path)).toBe(slug);
    expect(isProjectPath(path)).toBe(project);
  });
});

describe('app header', () => {
  it.each([
    ['a page with the header', '/canvas', true],
    ['a project page, where the header is not drawn', '/canvas/abc', false],
  ])('connects the agent once on mount on %s, drawn without waiting for the keyring', async (_label, path, drawn) => {
    signIn(useSessionStore);
    agent.connectOnMount.mockClear();
    renderAt(path);
    // Drawn at once, while the connect still waits for the kept token.
    expect(screen.queryByTestId('app-header') !== null).toBe(drawn);
    await vi.waitFor(() => expect(agent.connectOnMount).toHaveBeenCalledOnce());
    agent.release();
  });

  it('opens the drawer from the menu button with all eight entries, and closes it on a link', async () => {
    signIn(useSessionStore);
    const router = renderAt('/canvas');
    fireEvent.click(screen.getByTestId('menu-button'));
    const drawer = await screen.findByTestId('mobile-nav');
    const links = within(drawer).getAllByRole('link');
    expect(links.map((a) => a.getAttribute('href'))).toEqual(navItems.map((n) => `/${n.slug}`));
    expect(within(drawer).getByRole('link', { current: 'page' })).toHaveAttribute('href', '/canvas');
    // Only the layout is routed here: following a link draws no page.
    await act(async () => fireEvent.click(links[links.length - 1]));
    expect(router.state.location.pathname).toBe('/config');
    expect(screen.queryByTestId('mobile-nav')?.closest('.ant-drawer-open') ?? null).toBeNull();
  });

  it('shows the user and a sign-out that ends the session and goes to the sign-in page', async () => {
    signIn(useSessionStore);
    const logout = vi.fn(async () => signOut(useSessionStore));
    useSessionStore.setState({ logout });
    const router = renderAt('/canvas');
    expect(screen.getByTestId('header-user')).toHaveTextContent('ada');
    expect(screen.getByTestId('header-user')).toHaveAttribute('title', 'ada@example.com');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '退出登录' })));
    expect(logout).toHaveBeenCalledOnce();
    expect(router.state.location.pathname).toBe('/login');
  });

  it('has no user name and no sign-out without a session', () => {
    signOut(useSessionStore);
    renderAt('/', <HeaderActions />);
    expect(screen.queryByTestId('header-user')).toBeNull();
    expect(screen.queryByRole('button', { name: '退出登录' })).toBeNull();
  });

  it('keeps its buttons in order, with plug-ins and shortcuts only when asked for', () => {
    signIn(useSessionStore);
    renderAt('/', <HeaderActions onOpenPlugins={() => undefined} onOpenShortcuts={() => undefined} />);
    const labels = [...screen.getByTestId('header-actions').querySelectorAll('a,button')].map((el) => el.getAttribute('aria-label'));
    expect(labels).toEqual([
      i18n.t('topNav.plugins'),
      i18n.t('topNav.docs'),
      i18n.t('navigation.config'),
      i18n.t('topNav.switchLanguage', { language: i18n.t('locale.enUS') }),
      i18n.t('topNav.lightTheme'),
      '退出登录',
      i18n.t('version.checkUpdates'),
      i18n.t('topNav.shortcuts'),
    ]);
  });

  it('opens the settings on their channels tab', () => {
    signIn(useSessionStore);
    renderAt('/', <HeaderActions />);
    fireEvent.click(screen.getByRole('button', { name: i18n.t('navigation.config') }));
    expect(useAiConfigStore.getState()).toMatchObject({ isConfigOpen: true, configTab: 'channels', shouldPromptContinue: false });
  });

  // The theme switch in the header with its tooltip open, under a reveal that ends when `finish` runs.
  async function themeTooltipShown(run: (t: { button: HTMLElement; box: HTMLElement; shown(): boolean; finish(): Promise<void> }) => Promise<void>) {
    signIn(useSessionStore);
    const { theme } = useThemeStore.getState();
    let finish!: () => void;
    (document as { startViewTransition?: unknown }).startViewTransition = (update: () => void) => {
      update();
      return { ready: Promise.resolve(), finished: new Promise<void>((resolve) => (finish = resolve)) };
    };
    document.documentElement.animate = vi.fn();
    try {
      renderAt('/', <HeaderActions />);
      const button = screen.getByRole('button', { name: i18n.t('topNav.lightTheme') });
      const box = button.parentElement!;
      box.getBoundingClientRect = () => ({ left: 100, right: 136, top: 10, bottom: 46 }) as DOMRect;
      const shown = () => !!document.querySelector('.ant-tooltip:not(.ant-tooltip-hidden)');
      fireEvent.pointerEnter(box, { clientX: 118, clientY: 28 });
      fireEvent.mouseEnter(box);
      await vi.waitFor(() => expect(shown()).toBe(true));
      await run({ button, box, shown, finish: () => act(async () => finish()) });
    } finally {
      useThemeStore.getState().setTheme(theme);
      delete (document as { startViewTransition?: unknown }).startViewTransition;
    }
  }

  it('keeps the theme tooltip closed when the pointer stays on the switch, until it left and came back', () =>
    themeTooltipShown(async ({ button, box, shown, finish }) => {
      fireEvent.click(button);
      await vi.waitFor(() => expect(shown()).toBe(false));
      // After the reveal the web view enters the switch again where the pointer still is.
      await finish();
      fireEvent.mouseLeave(box);
      fireEvent.mouseEnter(box);
      await new Promise((r) => setTimeout(r, 300));
      expect(shown()).toBe(false);
      // Out and back in: the tooltip names the other theme.
      fireEvent.pointerMove(window, { clientX: 600, clientY: 500 });
      fireEvent.mouseLeave(box);
      fireEvent.pointerMove(window, { clientX: 118, clientY: 28 });
      fireEvent.mouseEnter(box);
      await vi.waitFor(() => expect(shown()).toBe(true));
    }));

  it('keeps the theme tooltip closed after the reveal when the pointer left during it', () =>
    themeTooltipShown(async ({ button, box, shown, finish }) => {
      fireEvent.click(button);
      // The reveal makes the page see a leave, and the tooltip closes before the pointer moves on.
      fireEvent.mouseLeave(box);
      await vi.waitFor(() => expect(shown()).toBe(false));
      fireEvent.pointerMove(window, { clientX: 600, clientY: 500 });
      await finish();
      await new Promise((r) => setTimeout(r, 300));
      expect(shown()).toBe(false);
    }));
});
