import 'fake-indexeddb/auto';

import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { StorageUsagePanel } from './StorageUsagePanel';

const cardValues = () => [...document.querySelectorAll('[data-storage-card]')].map((card) => card.textContent);

beforeAll(async () => {
  await i18n.changeLanguage('en-US');
  await (await openEndlessBoardDb()).put(endlessBoardStores.appState, { a: 1 }, 'k');
});
afterEach(() => vi.unstubAllGlobals());

describe('storage usage panel', () => {
  it('loads on first activation; without a platform estimate shows dashes and no bar', async () => {
    vi.stubGlobal('navigator', { ...navigator, storage: undefined });
    const view = render(
      <AppProviders>
        <StorageUsagePanel active={false} />
      </AppProviders>,
    );
    expect(document.querySelector('[data-storage-card]')).toBeNull();
    view.rerender(
      <AppProviders>
        <StorageUsagePanel active />
      </AppProviders>,
    );
    const row = await screen.findByText('App state');
    expect(within(row.closest('li')!).getByText('1 records')).toBeInTheDocument();
    expect(cardValues()).toEqual([
      'IndexedDB usage7 BEstimated from stored content',
      'Total site usage—Includes IndexedDB and other site data',
      'Available quota—Allocated dynamically by the browser',
    ]);
    expect(document.querySelector('[data-storage-quota-bar]')).toBeNull();
    expect(screen.getByText(/^endless-board · v\d+$/)).toBeInTheDocument();
    expect(within(document.querySelector('[data-storage-store="prompt_cache"]') as HTMLElement).getByText('0 B')).toBeInTheDocument();
  });

  it('fills the bar to 100.00% when usage exceeds the quota', async () => {
    vi.stubGlobal('navigator', { ...navigator, storage: { estimate: () => Promise.resolve({ usage: 3 * 1024 ** 3, quota: 1024 ** 3 }) } });
    render(
      <AppProviders>
        <StorageUsagePanel active />
      </AppProviders>,
    );
    const bar = await waitForElement('[data-storage-quota-bar]');
    expect(bar).toHaveTextContent('Site quota usage100.00%');
    expect(cardValues()[1]).toContain('3.00 GB');
  });

  // Last: it leaves the shared connection closed.
  it('shows a failure in an error box with its message, and the button tries again', async () => {
    (await openEndlessBoardDb()).close();
    render(
      <AppProviders>
        <StorageUsagePanel active />
      </AppProviders>,
    );
    const box = await waitForElement('[data-storage-error]');
    expect(box).toHaveTextContent('Failed to read local storage');
    expect(box.textContent!.length).toBeGreaterThan('Failed to read local storage'.length);
    fireEvent.click(screen.getByText('Refresh usage'));
    expect(await waitForElement('[data-storage-error]')).toBeInTheDocument();
    expect(document.querySelector('[data-storage-card]')).toBeNull();
  });
});

async function waitForElement(selector: string): Promise<Element> {
  const found = await screen.findAllByText((_text, element) => !!element?.matches(selector));
  return found[0];
}
