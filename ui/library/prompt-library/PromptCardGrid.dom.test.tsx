import { act, fireEvent, render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { fixturePrompt, fixtureSource } from '../pickers/promptFixtures';
import type { SourcedPromptItem } from '../prompt-sources/types';
import { wholeList } from '../pickers/loadedItems';
import { PromptCardGrid } from './PromptCardGrid';

beforeAll(() => {
  // jsdom lays nothing out: the scroll area gets a window's size, so every row is in view.
  const sized = (px: number) =>
    function (this: HTMLElement) {
      return this.dataset.testid === 'scroller' ? px : 0;
    };
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(sized(800));
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(sized(1200));
});
afterAll(() => vi.restoreAllMocks());
beforeEach(async () => {
  await i18n.changeLanguage('en-US');
});

const source = fixtureSource('grid');
const page = (from: number) => Array.from({ length: 20 }, (_, i) => fixturePrompt(source, from + i));
const first = page(0);
const second = page(20);

// Each render of a card asks for its extra action once: the calls count the cards rendered.
function mountGrid() {
  const rendered: string[] = [];
  const actions = (item: SourcedPromptItem) => {
    rendered.push(item.id);
    return <button type="button" data-extra={item.id} />;
  };
  const onOpen = vi.fn();
  const onCopy = vi.fn();
  let scroller: HTMLElement | null = null;
  const view = (items: SourcedPromptItem[], renderActions: (item: SourcedPromptItem) => ReactNode = actions) => (
    <AppProviders>
      <div data-testid="scroller" ref={(el) => void (scroller ??= el)}>
        <PromptCardGrid items={wholeList(items)} onOpen={onOpen} onCopy={onCopy} renderActions={renderActions} emptyText="none" scrollElement={scroller} />
      </div>
    </AppProviders>
  );
  const screen = render(view([]));
  return { rendered, onOpen, onCopy, show: (items: SourcedPromptItem[], renderActions: (item: SourcedPromptItem) => ReactNode = actions) => screen.rerender(view(items, renderActions)) };
}

const cards = () => [...document.querySelectorAll<HTMLElement>('[data-prompt-card]')].map((el) => el.dataset.promptCard);

describe('prompt card grid', () => {
  it('a next page renders only its own cards; the loaded ones stay as they were', () => {
    const grid = mountGrid();
    grid.show(first);
    const before = cards();
    expect(before).toEqual(first.map((x) => x.id));
    grid.rendered.length = 0;
    grid.show([...first, ...second]);
    const after = cards();
    const stayed = after.filter((id) => before.includes(id));
    // Mounted in list order; some of the first page are still in view.
    expect(after).toEqual([...first, ...second].map((x) => x.id).filter((id) => after.includes(id)));
    expect(stayed.length).toBeGreaterThan(0);
    expect(after.some((id) => second.some((x) => x.id === id))).toBe(true);
    expect(grid.rendered.sort()).toEqual(after.filter((id) => !before.includes(id)).sort());
  });

  it('a changed list or action renders the cards again, each with its own item', () => {
    const grid = mountGrid();
    grid.show(first);
    const other = page(100);
    grid.rendered.length = 0;
    grid.show(other);
    expect(cards()).toEqual(other.map((x) => x.id));
    expect(grid.rendered.sort()).toEqual(other.map((x) => x.id).sort());
    grid.rendered.length = 0;
    grid.show(other, (item) => {
      grid.rendered.push(item.id);
      return null;
    });
    expect(grid.rendered).toHaveLength(other.length);
    expect(document.querySelector('[data-extra]')).toBeNull();
  });

  it('each card opens and copies its own item', () => {
    const grid = mountGrid();
    grid.show([...first, ...second]);
    const card = document.querySelector(`[data-prompt-card="${second[3].id}"]`) as HTMLElement;
    fireEvent.click(card.querySelector('button') as HTMLElement);
    expect(grid.onOpen).toHaveBeenCalledWith(second[3]);
    fireEvent.click(card.querySelector('.ant-btn') as HTMLElement);
    expect(grid.onCopy).toHaveBeenCalledWith(second[3]);
  });

  describe('scrolled', () => {
    // Rows 400 pixels high in a scroll area 800 high, the offset set by the case.
    let offset = 0;
    beforeEach(() => {
      offset = 0;
      vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
        return this.dataset.index !== undefined ? 400 : 0;
      });
      vi.spyOn(HTMLElement.prototype, 'scrollTop', 'get').mockImplementation(function (this: HTMLElement) {
        return this.dataset.testid === 'scroller' ? offset : 0;
      });
    });
    const scrollTo = (px: number) =>
      act(() => {
        offset = px;
        document.querySelector('[data-testid="scroller"]')!.dispatchEvent(new Event('scroll'));
      });
    const cardElements = () => [...document.querySelectorAll<HTMLElement>('[data-prompt-card]')];
    // Every third prompt without a cover.
    const long = Array.from({ length: 100 }, (_, i) => ({ ...fixturePrompt(source, i), coverUrl: i % 3 === 0 ? '' : `https://covers.test/${i}.png` }));

    it('rows that come into view take over the elements of those that left, each card showing its own item', () => {
      const grid = mountGrid();
      grid.show(long);
      const before = cardElements();
      const pictures = [...document.querySelectorAll('[data-prompt-card] img')];
      expect(cards()).toEqual(long.slice(0, before.length).map((x) => x.id));
      scrollTo(4000);
      const after = cardElements();
      const shown = cards();
      expect(shown).not.toContain(long[0].id);
      expect(shown).toContain(long[40].id);
      // Every element of the top rows is still mounted, now showing other prompts; only the rows
      // a window further down holds beyond the top's (its overscan above) are new.
      expect(before.every((el) => after.includes(el))).toBe(true);
      const card = document.querySelector(`[data-prompt-card="${long[41].id}"]`) as HTMLElement;
      expect(card.textContent).toContain(long[41].title);
      expect(card.querySelector('img')?.getAttribute('src')).toBe(long[41].coverUrl);
      expect(document.querySelector(`[data-prompt-card="${long[42].id}"] img`)).toBeNull();
      // Each cover in a picture element of its own, never one that showed another prompt's.
      const now = [...document.querySelectorAll('[data-prompt-card] img')];
      expect(now.length).toBeGreaterThan(0);
      expect(now.filter((img) => pictures.includes(img))).toEqual([]);
      fireEvent.click(card.querySelector('button') as HTMLElement);
      expect(grid.onOpen).toHaveBeenCalledWith(long[41]);
      fireEvent.click(card.querySelector('.ant-btn') as HTMLElement);
      expect(grid.onCopy).toHaveBeenCalledWith(long[41]);
    });

    it('rows stand at their measured heights, also after a new list takes over their slots', () => {
      const grid = mountGrid();
      const tops = () => [...document.querySelectorAll<HTMLElement>('[data-index]')].map((row) => [Number(row.dataset.index), row.style.transform]);
      const measured = () => tops().map((_, i) => [i, `translateY(${i * 400}px)`]);
      grid.show(long);
      expect(tops()).toEqual(measured());
      // Other rows at the same indexes: each is measured again, not left at the estimate (386).
      grid.show(long.map((item) => ({ ...item, id: `${item.id}-again` })));
      expect(cards()[0]).toBe(`${long[0].id}-again`);
      expect(tops()).toEqual(measured());
    });

    it('at the end of the list as many rows stay mounted as in its middle, in the same elements', () => {
      const grid = mountGrid();
      grid.show(long);
      const rowElements = () => [...document.querySelectorAll<HTMLElement>('[data-index]')];
      scrollTo(4000);
      const middle = rowElements();
      // 25 rows of 400 pixels in a view 800 high: the last two rows are in view.
      scrollTo(9200);
      const end = rowElements();
      expect(cards()).toContain(long[99].id);
      expect(end).toHaveLength(middle.length);
      expect(end.every((row) => middle.includes(row))).toBe(true);
      // The rows in view, the two above them, and as many more above as the two missing below.
      expect(end.map((row) => Number(row.dataset.index)).sort((a, b) => a - b)).toEqual(Array.from({ length: middle.length }, (_, i) => 25 - middle.length + i));
      expect(middle.length).toBeGreaterThanOrEqual(6);
    });

    it('rows not drawn yet are taken to be as tall as the rows drawn: the list is as tall as its rows', () => {
      const grid = mountGrid();
      grid.show(long);
      // 25 rows of 400 pixels, of which only the first few are drawn.
      expect(document.querySelectorAll('[data-index]').length).toBeLessThan(25);
      expect((document.querySelector('[data-prompt-grid]') as HTMLElement).style.height).toBe('10000px');
    });

    it('a focused card keeps its focus while its prompt stays and lets it go when it shows another', () => {
      const grid = mountGrid();
      grid.show(long);
      const copy = document.querySelector(`[data-prompt-card="${long[5].id}"] .ant-btn`) as HTMLElement;
      copy.focus();
      scrollTo(200);
      expect(document.activeElement).toBe(copy);
      expect(copy.closest('[data-prompt-card]')?.getAttribute('data-prompt-card')).toBe(long[5].id);
      scrollTo(4000);
      expect(document.activeElement).toBe(document.body);
    });
  });
});
