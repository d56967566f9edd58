import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { FakeIntersectionObserver, sentinels } from '../pickers/fakeIntersection';
import { fixturePrompt, fixtureSource, useFixtureSources } from '../pickers/promptFixtures';
import { searchPrompts } from '../prompt-sources/searchPrompts';
import type { PromptSearchQuery } from '../prompt-sources/types';
import { expectDebounced, typeWithPauses } from '../../test-setup/debouncedTyping';
import { PromptLibraryPage } from './PromptLibraryPage';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
beforeAll(() => {
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
  // jsdom lays nothing out: the scroll area gets a window's size, so the grid mounts its rows.
  const sized = (px: number) =>
    function (this: HTMLElement) {
      return this.dataset.testid === 'prompt-library' ? px : 0;
    };
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(sized(800));
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(sized(1200));
});
afterAll(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const source = fixtureSource('kit', 'Kit prompts');
const items = Array.from({ length: 45 }, (_, i) => fixturePrompt(source, i, i % 3 === 0 ? ['cat'] : ['dog']));
let calls: PromptSearchQuery[];
let callTimes: number[];
const counting = (q: PromptSearchQuery) => {
  calls.push(q);
  callTimes.push(performance.now());
  return searchPrompts(q);
};
const askedSince = (from: number) => calls.slice(from).map((q, i) => ({ keyword: q.keyword ?? '', at: callTimes[from + i] }));
const mount = (search = counting) =>
  render(
    <AppProviders>
      <PromptLibraryPage search={search} />
    </AppProviders>,
  );
const scroller = () => screen.getByTestId('prompt-library');
const paged = { timeout: 60_000 };

beforeEach(async () => {
  sentinels.reset();
  calls = [];
  callTimes = [];
  await i18n.changeLanguage('en-US');
  await useFixtureSources([[source, items]]);
});

describe('Prompt Library page', () => {
  it('asks again only 300 ms after the last key stroke, from the first page and scrolled to the top', async () => {
    mount();
    await waitFor(() => expect(document.querySelector('[data-prompt-total="45"]')).not.toBeNull());
    act(() => sentinels.show(true));
    await waitFor(() => expect(calls.map((c) => c.page)).toEqual([1, 2, 3]), paged);
    act(() => sentinels.show(false));
    scroller().scrollTop = 900;
    const input = document.querySelector('[data-prompt-search] input, input[data-prompt-search]') as HTMLInputElement;
    const typedFrom = calls.length;
    const keys = await typeWithPauses((text) => fireEvent.change(input, { target: { value: text } }), ['p', 'pr', 'prompt 1'], 80);
    await waitFor(() => expect(calls.at(-1)).toMatchObject({ keyword: 'prompt 1', page: 1 }));
    expectDebounced(keys, askedSince(typedFrom), 300);
    await waitFor(() => expect(document.querySelector('[data-prompt-total="11"]')).not.toBeNull());
    expect(scroller().scrollTop).toBe(0);
    expect(screen.getByText(i18n.t('prompts.end'))).toBeInTheDocument();
    expect(document.querySelectorAll('[data-prompt-card]').length).toBe(11);
  });

  it('a next page looks up none of the page texts that stay the same again', async () => {
    mount();
    await waitFor(() => expect(document.querySelector('[data-prompt-total="45"]')).not.toBeNull());
    const looked = vi.spyOn(i18n, 't');
    act(() => sentinels.show(true));
    await waitFor(() => expect(screen.getByText(i18n.t('prompts.end'))).toBeInTheDocument(), paged);
    const keys = looked.mock.calls.map(([key]) => String(key));
    looked.mockRestore();
    expect(calls.map((c) => c.page)).toEqual([1, 2, 3]);
    for (const key of ['prompts.library', 'prompts.title', 'prompts.total', 'prompts.search', 'prompts.empty', 'prompts.loadMore']) expect(keys).not.toContain(key);
  });

  it('shows the chips as chosen, and "All" clears the tags', async () => {
    mount();
    const chip = (tag: string) => document.querySelector(`[data-filter-group="tags"] [data-filter-option="${tag}"]`) as HTMLElement;
    await waitFor(() => expect(chip('dog')).not.toBeNull());
    fireEvent.click(chip('cat'));
    fireEvent.click(chip('dog'));
    await waitFor(() => expect(calls.at(-1)?.tag).toEqual(['cat', 'dog']));
    expect(chip('all')).not.toHaveClass('is-active');
    expect(chip('cat')).toHaveClass('is-active');
    fireEvent.click(chip('all'));
    await waitFor(() => expect(chip('all')).toHaveClass('is-active'));
    expect(chip('cat')).not.toHaveClass('is-active');
  });

  it('a failing query shows one error notice with its message', async () => {
    mount(() => Promise.reject(new Error('collection unreadable')));
    await waitFor(() => expect(screen.getAllByText('collection unreadable')).toHaveLength(1), paged);
    await sleep(300);
    expect(screen.getAllByText('collection unreadable')).toHaveLength(1);
  });

  it('renders collection texts as text, never as markup', async () => {
    await useFixtureSources([[source, [fixturePrompt(source, 1, [], '<img src=x onerror=alert(1)>')]]]);
    mount();
    await waitFor(() => expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeInTheDocument());
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });
});
