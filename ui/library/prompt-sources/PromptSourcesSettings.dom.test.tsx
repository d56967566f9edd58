import 'fake-indexeddb/auto';

import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { queryClient } from '../../app/queryClient';
import { useAssetStore } from '../../canvas-model/assetStore';
import { PromptSourcesSettings } from './PromptSourcesSettings';
import { usePromptSourceStore } from './promptSourceStore';
import type { PromptSource } from './types';

// The page keeps the fetch it had at start; here it follows the stand-in each case puts in place.
vi.mock('../../extensions/pluginGuard', async (original) => ({
  ...(await original<typeof import('../../extensions/pluginGuard')>()),
  trustedFetch: (input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init),
}));

const source = (id: string, url: string): PromptSource => ({ id, name: id, url, homepage: '', enabled: true, builtIn: false });
// Plain-http collections use the page's fetch, which the tests stand in for.
const good = source('Good', 'http://prompts.test/good.json');
const flaky = source('Flaky', 'http://prompts.test/flaky.json');
const prompts = [
  { id: 'a', title: 'Alpha', prompt: 'first', tags: ['x'] },
  { id: 'b', title: 'Beta', prompt: 'second', tags: ['y'] },
];
let flakyStatus = 200;

// Refreshes go through the in-memory database; on a busy machine they take a while.
const slow = { timeout: 10_000 };
const row = (id: string) => document.querySelector(`[data-prompt-source="${id}"]`) as HTMLElement;
const mount = () =>
  render(
    <AppProviders>
      <PromptSourcesSettings />
    </AppProviders>,
  );

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
  queryClient.clear();
  flakyStatus = 200;
  usePromptSourceStore.setState({ sources: [good, flaky], schedule: { intervalMinutes: 30, lastFetchedAt: '' } });
  vi.stubGlobal('fetch', (url: string) =>
    Promise.resolve(url === flaky.url && flakyStatus !== 200 ? new Response('no', { status: flakyStatus }) : new Response(JSON.stringify(prompts), { status: 200 })),
  );
});
afterEach(() => vi.unstubAllGlobals());

describe('prompt-source tab', { timeout: 60_000 }, () => {
  it('fetches all, warns of a failing source, keeps its prompts and shows its error as tooltip', async () => {
    mount();
    expect(within(row('Good')).getByText('Not synced')).toBeInTheDocument();
    expect(screen.getByText('No scheduled fetch yet')).toBeInTheDocument();

    fireEvent.click(screen.getByText('Fetch all now'));
    expect(await screen.findByText('Updated 2 sources with 4 prompts', {}, slow)).toBeInTheDocument();
    expect(await within(row('Flaky')).findByText('Healthy', {}, slow)).toBeInTheDocument();
    expect(within(row('Flaky')).getByText('2 prompts')).toBeInTheDocument();

    flakyStatus = 500;
    fireEvent.click(screen.getByText('Fetch all now'));
    expect(await screen.findByText('Update complete: 1 succeeded and 1 failed. Failed sources kept their previous cache.', {}, slow)).toBeInTheDocument();
    expect(screen.getByText(/^Last fetched /)).toBeInTheDocument();
    const failed = await within(row('Flaky')).findByText('Failed', {}, slow);
    expect(within(row('Flaky')).getByText('2 prompts')).toBeInTheDocument();
    fireEvent.mouseEnter(failed);
    expect(await screen.findByText('Failed to fetch “Flaky”: Request failed (500)', {}, slow)).toBeInTheDocument();

    // The row's own button shows the same message as an error notice.
    fireEvent.click(within(row('Flaky')).getByText('Fetch now'));
    await vi.waitFor(() => expect(document.querySelector('.ant-message-error')).toHaveTextContent('Failed to fetch “Flaky”: Request failed (500)'), slow);
  });

  it('edits through the drawer: the checks warn and keep it open; a valid source is added', async () => {
    mount();
    fireEvent.click(screen.getByText('Add source'));
    expect(await screen.findByText('Add prompt source', {}, slow)).toBeInTheDocument();
    const field = (name: string) => document.querySelector(`[data-source-field="${name}"]`) as HTMLInputElement;
    fireEvent.change(field('name'), { target: { value: 'Fresh' } });
    fireEvent.change(field('url'), { target: { value: 'ftp://prompts.test/x.json' } });
    fireEvent.click(document.querySelector('[data-source-editor-save]')!);
    expect(await screen.findByText('Enter a valid JSON URL', {}, slow)).toBeInTheDocument();
    expect(field('name')).toBeInTheDocument();

    fireEvent.change(field('url'), { target: { value: ' https://prompts.test/fresh.json ' } });
    fireEvent.click(document.querySelector('[data-source-editor-save]')!);
    const added = usePromptSourceStore.getState().sources.find((s) => s.name === 'Fresh');
    expect(added).toMatchObject({ url: 'https://prompts.test/fresh.json', homepage: '', builtIn: false, enabled: true });
    expect(added!.id).toHaveLength(21);
    expect(await screen.findByText('https://prompts.test/fresh.json', {}, slow)).toBeInTheDocument();
  });

  it('deletes a user source only after confirmation', async () => {
    mount();
    fireEvent.click(within(row('Good')).getByText('Delete'));
    const dialog = (await screen.findAllByText('Delete “Good”?'))[0].closest('.ant-modal-root, .ant-modal-wrap, .ant-modal') as HTMLElement;
    expect(within(dialog).getByText('The source configuration will be removed. Items already saved to My Assets are unaffected.')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByText('Cancel'));
    expect(usePromptSourceStore.getState().sources.map((s) => s.id)).toEqual(['Good', 'Flaky']);
    fireEvent.click(within(row('Good')).getByText('Delete'));
    const again = (await screen.findAllByText('Delete “Good”?')).at(-1)!.closest('.ant-modal-root, .ant-modal-wrap, .ant-modal') as HTMLElement;
    fireEvent.click(within(again).getByRole('button', { name: 'Delete' }));
    await vi.waitFor(() => expect(usePromptSourceStore.getState().sources.map((s) => s.id)).toEqual(['Flaky']));
  });

  it('shows the prompts of a source in the viewer and saves one to My Assets', async () => {
    mount();
    fireEvent.click(within(row('Good')).getByText('View content'));
    expect(await screen.findByText('Good · Prompt content', {}, slow)).toBeInTheDocument();
    expect(await screen.findByText('Beta', {}, slow)).toBeInTheDocument();
    expect(document.querySelector('[data-content-count]')).toHaveTextContent('2 prompts');
    const before = useAssetStore.getState().assets.length;
    const betaRow = screen.getByText('Beta').closest('tr') as HTMLElement;
    fireEvent.click(within(betaRow).getByText('Add to My Assets'));
    expect(await screen.findByText('Added to My Assets', {}, slow)).toBeInTheDocument();
    const assets = useAssetStore.getState().assets;
    expect(assets).toHaveLength(before + 1);
    expect(assets[0]).toMatchObject({ kind: 'text', title: 'Beta', source: 'Good', data: { content: 'second' }, metadata: { source: 'prompt-library', promptId: 'b' } });
  });
});
