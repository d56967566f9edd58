import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import { expectDebounced, typeWithPauses } from '../../test-setup/debouncedTyping';
import { searchPrompts } from '../prompt-sources/searchPrompts';
import type { PromptSearchQuery } from '../prompt-sources/types';
import { AssetPickerDialog } from './AssetPickerDialog';
import { PromptLibraryButton, PromptLibraryDialog } from './PromptLibraryDialog';
import { FakeIntersectionObserver, sentinels } from './fakeIntersection';
import { fixturePrompt, fixtureSource, useFixtureSources } from './promptFixtures';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

beforeAll(() => vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver));
afterAll(() => vi.unstubAllGlobals());

describe('prompt picker', () => {
  const source = fixtureSource('kit', 'Kit prompts');
  // 45 prompts: every third tagged "cat", every fifth "dog".
  const items = Array.from({ length: 45 }, (_, i) => fixturePrompt(source, i, [...(i % 3 === 0 ? ['cat'] : []), ...(i % 5 === 0 ? ['dog'] : [])]));
  let calls: PromptSearchQuery[];
  let callTimes: number[];
  const search = (q: PromptSearchQuery) => {
    calls.push(q);
    callTimes.push(performance.now());
    return searchPrompts(q);
  };
  const mount = (onSelect = vi.fn(), onOpenChange = vi.fn(), onCanvasWheel = vi.fn()) => {
    render(
      <AppProviders>
        <div onWheel={onCanvasWheel}>
          <PromptLibraryDialog open onOpenChange={onOpenChange} onSelect={onSelect} search={search} />
        </div>
      </AppProviders>,
    );
    return { onSelect, onOpenChange, onCanvasWheel };
  };
  const cards = () => document.querySelectorAll('[data-prompt-card]').length;
  // Each page is a search over the page database: generous waits for a busy machine.
  const paged = { timeout: 10_000 };
  const results = () => document.querySelector('[data-prompt-results]') as HTMLElement;

  beforeEach(async () => {
    sentinels.reset();
    calls = [];
    callTimes = [];
    await i18n.changeLanguage('en-US');
    await useFixtureSources([[source, items]]);
  });

  it('loads only the first page while the end of the list is out of view; bringing it into view loads 20, 20 and 5, and no fourth page', async () => {
    mount();
    await waitFor(() => expect(cards()).toBe(20));
    await sleep(100);
    expect(calls.map((c) => c.page)).toEqual([1]);
    act(() => sentinels.show(true));
    await waitFor(() => expect(cards()).toBe(45), paged);
    await sleep(100);
    expect(calls.map((c) => [c.page, c.pageSize])).toEqual([
      [1, 20],
      [2, 20],
      [3, 20],
    ]);
  });

  it('a first page that leaves the end of a tall dialog in view pages on without a scroll', async () => {
    sentinels.inViewFromStart = true;
    mount();
    await waitFor(() => expect(cards()).toBe(45), paged);
    expect(sentinels.margins).toContain('0px 0px 160px 0px');
  });

  it('typing quickly sends one query, 300 ms after the last key', async () => {
    mount();
    await waitFor(() => expect(cards()).toBe(20));
    const input = screen.getByPlaceholderText(i18n.t('prompts.searchTitle'));
    const typedFrom = calls.length;
    const keys = await typeWithPauses((text) => fireEvent.change(input, { target: { value: text } }), ['p', 'pr', 'prompt 1'], 60);
    await waitFor(() => expect(calls.at(-1)).toMatchObject({ keyword: 'prompt 1', page: 1 }));
    expectDebounced(keys, calls.slice(typedFrom).map((q, i) => ({ keyword: q.keyword ?? '', at: callTimes[typedFrom + i] })), 300);
    // "prompt 1", "prompt 10".."prompt 19"
    await waitFor(() => expect(cards()).toBe(11));
  });

  it('two tags show prompts having either; "All" clears both', async () => {
    mount();
    await waitFor(() => expect(document.querySelector('[data-prompt-tag="dog"]')).not.toBeNull());
    fireEvent.click(document.querySelector('[data-prompt-tag="cat"]')!);
    await waitFor(() => expect(calls.at(-1)?.tag).toEqual(['cat']));
    await waitFor(() => expect(document.querySelector('[data-prompt-tag="dog"]')).not.toBeNull());
    fireEvent.click(document.querySelector('[data-prompt-tag="dog"]')!);
    const either = items.filter((p) => p.tags.length > 0).length;
    await waitFor(() => expect(calls.at(-1)?.tag).toEqual(['cat', 'dog']));
    await waitFor(() => expect(cards()).toBe(Math.min(20, either)));
    expect(document.querySelector(`[data-prompt-card="${items[1].id}"]`)).toBeNull();
    expect(document.querySelector('[data-prompt-tag="all"]')).not.toHaveClass('ant-tag-checkable-checked');
    fireEvent.click(document.querySelector('[data-prompt-tag="all"]')!);
    // The unfiltered first page is served from the cache again.
    await waitFor(() => expect(document.querySelector('[data-prompt-tag="all"]')).toHaveClass('ant-tag-checkable-checked'));
    await waitFor(() => expect(document.querySelector(`[data-prompt-card="${items[1].id}"]`)).not.toBeNull());
    expect(document.querySelector('[data-prompt-tag="cat"]')).not.toHaveClass('ant-tag-checkable-checked');
  });

  it('a card hands its prompt over and closes the dialog; wheel events stay inside', async () => {
    const { onSelect, onOpenChange, onCanvasWheel } = mount();
    await waitFor(() => expect(cards()).toBe(20));
    const body = document.querySelector('[data-prompt-library]') as HTMLElement;
    expect(body).toHaveAttribute('data-canvas-no-zoom');
    fireEvent.wheel(results(), { deltaY: 100 });
    expect(onCanvasWheel).not.toHaveBeenCalled();
    fireEvent.click(within(document.querySelector(`[data-prompt-card="${items[3].id}"]`) as HTMLElement).getByRole('button'));
    expect(onSelect).toHaveBeenCalledWith('prompt text 3');
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe('prompt library button', () => {
  it('opens its picker, passes the choice on, and keeps the search between openings', async () => {
    await i18n.changeLanguage('en-US');
    const source = fixtureSource('btn', 'Button prompts');
    await useFixtureSources([[source, [fixturePrompt(source, 1, [], 'Harbour'), fixturePrompt(source, 2, [], 'Forest')]]]);
    const onSelect = vi.fn();
    render(
      <AppProviders>
        <PromptLibraryButton onSelect={onSelect} />
      </AppProviders>,
    );
    const button = screen.getByRole('button', { name: i18n.t('navigation.prompts') });
    fireEvent.click(button);
    await waitFor(() => expect(document.querySelectorAll('[data-prompt-card]')).toHaveLength(2));
    fireEvent.change(screen.getByPlaceholderText(i18n.t('prompts.searchTitle')), { target: { value: 'forest' } });
    await waitFor(() => expect(document.querySelectorAll('[data-prompt-card]')).toHaveLength(1));
    fireEvent.click(document.querySelector('[data-prompt-card] button')!);
    expect(onSelect).toHaveBeenCalledWith('prompt text 2');
    fireEvent.click(button);
    expect(screen.getByPlaceholderText(i18n.t('prompts.searchTitle'))).toHaveValue('forest');
  });
});

const asset = (i: number, title = `Asset ${i}`): AssetItem => ({
  id: `a${i}`, kind: 'image', title, coverUrl: '', tags: [], source: '', data: { dataUrl: `blob:img-${i}`, storageKey: `image:${i}` }, createdAt: '', updatedAt: '',
});

describe('asset picker', () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
    await useAssetStore.persistence.loaded;
    act(() => useAssetStore.setState({ assets: Array.from({ length: 9 }, (_, i) => asset(i, i < 3 ? `Fox ${i}` : `Asset ${i}`)) }));
  });

  function Harness({ onInsert }: { onInsert(x: unknown): void }) {
    const [open, setOpen] = useState(true);
    return (
      <AppProviders>
        <button type="button" onClick={() => setOpen(true)}>
          reopen
        </button>
        <AssetPickerDialog open={open} onInsert={onInsert} onClose={() => setOpen(false)} unrelated="ignored" />
      </AppProviders>
    );
  }
  const shown = () => [...document.querySelectorAll('[data-asset-picker-card]')].map((e) => e.getAttribute('data-asset-picker-card'));

  it('nine assets make two pages; the list shrinking to three on page 2 shows page 1', async () => {
    render(<Harness onInsert={vi.fn()} />);
    expect(shown()).toHaveLength(8);
    fireEvent.click(document.querySelector('.ant-pagination-item-2')!);
    expect(shown()).toEqual(['a8']);
    act(() => useAssetStore.setState((s) => ({ assets: s.assets.slice(0, 3) })));
    expect(shown()).toEqual(['a0', 'a1', 'a2']);
    expect(document.querySelector('.ant-pagination')).toBeNull();
  });

  it('reopening after a search shows every asset on page 1; a choice leaves the dialog open', async () => {
    const onInsert = vi.fn();
    render(<Harness onInsert={onInsert} />);
    fireEvent.change(screen.getByPlaceholderText(i18n.t('canvas.assetPicker.search')), { target: { value: 'fox' } });
    expect(shown()).toEqual(['a0', 'a1', 'a2']);
    fireEvent.click(document.querySelector('[data-asset-picker-card="a1"]')!);
    await waitFor(() => expect(onInsert).toHaveBeenCalledWith({ kind: 'image', dataUrl: 'blob:img-1', storageKey: 'image:1', title: 'Fox 1' }));
    expect(shown()).toHaveLength(3);
    fireEvent.click(document.querySelector('.ant-modal-close')!);
    await waitFor(() => expect(document.querySelector('[data-asset-picker]')).toBeNull());
    fireEvent.click(screen.getByText('reopen'));
    await waitFor(() => expect(shown()).toHaveLength(8));
    expect(screen.getByPlaceholderText(i18n.t('canvas.assetPicker.search'))).toHaveValue('');
    fireEvent.click(document.querySelector('[data-asset-picker-kind="text"]')!);
    expect(shown()).toEqual([]);
    expect(document.body).toHaveTextContent(i18n.t('canvas.assetPicker.empty'));
  });
});
