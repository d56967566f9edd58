import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import { testChannel } from '../../ai/testChannels';
import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { AppLayout } from '../../app/layout/AppLayout';
import { useSessionStore } from '../sessionStore';
import { signIn } from '../testSession';

const originalSession = useSessionStore.getState();
const originalConfig = useAiConfigStore.getState();
beforeEach(() => signIn(useSessionStore));
afterEach(() => {
  useSessionStore.setState(originalSession, true);
  useAiConfigStore.setState(originalConfig, true);
});

function renderAt(path: string) {
  const router = createMemoryRouter([{ path: '*', element: <AppLayout>page</AppLayout> }], { initialEntries: [path] });
  render(
    <AppProviders>
      <RouterProvider router={router} />
    </AppProviders>,
  );
  return router;
}

const activeTab = () => document.querySelector('.ant-tabs-tab-active')?.getAttribute('data-node-key');
const open = (promptContinue: boolean, tab?: string) => act(() => useAiConfigStore.getState().openConfigDialog(promptContinue, tab as never));

describe('the settings dialog', () => {
  it('opens over the page from the header button, on the channels tab, and the path stays', async () => {
    const router = renderAt('/video');
    fireEvent.click(screen.getByRole('button', { name: i18n.t('navigation.config') }));
    // The first opening loads the dialog's chunk.
    await screen.findByText('Velmora 账号渠道', {}, { timeout: 30000 });
    expect(activeTab()).toBe('channels');
    expect(router.state.location.pathname).toBe('/video');
    // Its content keeps the canvas's keys and wheel out.
    const content = document.querySelector('[data-settings-dialog]');
    expect(content?.hasAttribute('data-canvas-shortcuts-ignore')).toBe(true);
    expect(content?.hasAttribute('data-canvas-no-zoom')).toBe(true);
  });

  it('stays mounted on a canvas page, where the header is not drawn', async () => {
    renderAt('/canvas/p1');
    expect(screen.queryByTestId('app-header')).toBeNull();
    open(true);
    await screen.findByText('Velmora 账号渠道');
  });

  it.each([
    ['webdav', 'webdav'],
    ['local-storage', 'local-storage'],
    ['no-such-tab', 'channels'],
  ])('opened on %j shows the %s tab', async (asked, shown) => {
    renderAt('/');
    open(false, asked);
    await waitFor(() => expect(activeTab()).toBe(shown));
  });

  it('a model picker without models inside the panel switches to the channels tab', async () => {
    useAiConfigStore.setState((s) => ({ config: { ...s.config, channels: [testChannel('velmora-key-a', 'a', [['gpt-5.5', 'text']])] } }));
    renderAt('/');
    open(false, 'preferences');
    await waitFor(() => expect(activeTab()).toBe('preferences'));
    fireEvent.click(document.querySelector('[data-model-picker="image"]')!);
    await waitFor(() => expect(activeTab()).toBe('channels'));
  });

  it.each([
    ['[data-canvas-image-count]', 'canvasImageCount', '40', '15'],
    ['[data-audio-speed]', 'audioSpeed', '9', '4'],
  ] as const)('closed with %s still focused, the typed text is stored normalised', async (css, field, typed, stored) => {
    renderAt('/');
    open(false, 'preferences');
    const input = await waitFor(() => {
      const found = document.querySelector<HTMLInputElement>(css);
      if (!found) throw new Error(`no ${css} yet`);
      return found;
    });
    input.focus();
    fireEvent.change(input, { target: { value: typed } });
    expect(useAiConfigStore.getState().config[field]).toBe(typed);
    fireEvent.keyDown(input, { key: 'Escape', code: 'Escape', keyCode: 27 });
    await waitFor(() => expect(useAiConfigStore.getState().isConfigOpen).toBe(false));
    expect(useAiConfigStore.getState().config[field]).toBe(stored);
  });
});
