import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../../app/AppProviders';
import { i18n } from '../../app/i18n';
import { useAssetStore, type AssetItem } from '../../canvas-model/assetStore';
import type { CanvasNode } from '../../canvas-model/types';
import { fixturePrompt, fixtureSource, useFixtureSources } from '../../library/pickers/promptFixtures';
import { AssetsTab } from './AssetsTab';
import { NodeListTab } from './NodeListTab';
import { nodeRowRenders } from './rowRenderStats';
import { PromptsTab } from './PromptsTab';

// The page keeps the fetch it had at start; here it follows the stand-in each case puts in place.
vi.mock('../../extensions/pluginGuard', async (original) => ({
  ...(await original<typeof import('../../extensions/pluginGuard')>()),
  trustedFetch: (input: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(input, init),
}));

const n = (id: string, type: string, title: string, metadata: Record<string, unknown> = {}, x = 0): CanvasNode => ({ id, type, title, position: { x, y: 0 }, width: 1, height: 1, metadata });
const row = (id: string) => document.querySelector(`[data-node-row="${id}"]`) as HTMLElement;
const rows = () => [...document.querySelectorAll('[data-node-row]')].map((e) => e.getAttribute('data-node-row'));

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
});

// jsdom lays nothing out: the list's scroll area gets ten rows' height, its content the height
// the list gives it, and a scroll offset the case sets; scrolling by script moves that offset.
const listHeightPx = 520;
let listOffset = 0;
const scroller = () => document.querySelector('[data-node-list-scroll]') as HTMLElement;
const scrollList = (px: number) =>
  act(() => {
    listOffset = px;
    scroller().dispatchEvent(new Event('scroll'));
  });
beforeEach(() => {
  listOffset = 0;
  const isList = (el: HTMLElement) => el.hasAttribute('data-node-list-scroll');
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return isList(this) ? listHeightPx : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'scrollTop', 'get').mockImplementation(function (this: HTMLElement) {
    return isList(this) ? listOffset : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return isList(this) ? parseFloat((this.firstElementChild as HTMLElement | null)?.style.height || '0') : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'scrollTop', 'set').mockImplementation(function (this: HTMLElement, px: number) {
    if (!isList(this)) return;
    listOffset = px;
    this.dispatchEvent(new Event('scroll'));
  });
  HTMLElement.prototype.scrollTo = function (this: HTMLElement, options?: ScrollToOptions | number) {
    if (!isList(this) || typeof options !== 'object' || options.top === undefined) return;
    listOffset = options.top;
    this.dispatchEvent(new Event('scroll'));
  } as typeof HTMLElement.prototype.scrollTo;
});
afterEach(() => vi.restoreAllMocks());

describe('node list tab', () => {
  const nodes = [n('a', 'image', 'Cat one', { content: 'blob:a' }), n('b', 'image', 'Cat two', { content: 'blob:b' }), n('c', 'text', 'Dog', { content: 'woof' })];
  const mount = (props: Partial<Parameters<typeof NodeListTab>[0]> = {}) => {
    const focus = vi.fn();
    const preview = vi.fn();
    const view = render(
      <AppProviders>
        <NodeListTab nodes={nodes} selectedNodeIds={new Set(['c'])} onFocusNode={focus} onPreviewNode={preview} {...props} />
      </AppProviders>,
    );
    return { focus, preview, view };
  };

  it('focuses on a click, previews image nodes, and highlights the canvas selection', () => {
    const { focus, preview } = mount();
    fireEvent.click(row('b'));
    expect(focus).toHaveBeenCalledWith('b');
    fireEvent.click(row('a').querySelector(`[aria-label="${i18n.t('canvas.sidePanel.preview')}"]`)!);
    expect(preview).toHaveBeenCalledWith('a');
    expect(focus).toHaveBeenCalledTimes(1);
    expect(row('c').querySelector(`[aria-label="${i18n.t('canvas.sidePanel.preview')}"]`)).toBeNull();
    expect(row('c').style.background).not.toBe('');
    expect(row('a').style.background).toBe('');
  });

  it('exports every ticked node after the search hid some, then leaves selection mode', async () => {
    const exported: Array<[string[], string]> = [];
    const exportNodes = async (list: readonly CanvasNode[], name: string) => void exported.push([list.map((x) => x.id), name]);
    const { focus } = mount({ exportNodes });
    fireEvent.click(screen.getByText(i18n.t('canvas.sidePanel.select')));
    const exportButton = () => document.querySelector('[data-node-list-export]') as HTMLButtonElement;
    expect(exportButton()).toBeDisabled();
    fireEvent.click(row('c'));
    fireEvent.click(row('a'));
    expect(focus).not.toHaveBeenCalled();
    fireEvent.change(screen.getByPlaceholderText(i18n.t('canvas.sidePanel.searchNodes')), { target: { value: 'two' } });
    expect(rows()).toEqual(['b']);
    expect(document.querySelector('[data-node-list-count]')).toHaveTextContent('2 selected');
    fireEvent.click(exportButton());
    await waitFor(() => expect(exported).toEqual([[['a', 'c'], 'canvas-elements-2']]));
    await waitFor(() => expect(document.body).toHaveTextContent('Exported 2 elements'));
    expect(document.querySelector('[data-node-list-export]')).toBeNull();
  });

  it('ticks of deleted nodes are not counted and do not hold the export open', async () => {
    const exported: string[][] = [];
    const { view } = mount({ exportNodes: async (list) => void exported.push(list.map((x) => x.id)) });
    fireEvent.click(screen.getByText(i18n.t('canvas.sidePanel.select')));
    fireEvent.click(row('a'));
    fireEvent.click(row('c'));
    const rerender = (list: CanvasNode[]) =>
      view.rerender(
        <AppProviders>
          <NodeListTab nodes={list} selectedNodeIds={new Set()} onFocusNode={() => {}} onPreviewNode={() => {}} exportNodes={async (l) => void exported.push(l.map((x) => x.id))} />
        </AppProviders>,
      );
    rerender(nodes.filter((x) => x.id !== 'c'));
    expect(document.querySelector('[data-node-list-count]')).toHaveTextContent('1 selected');
    rerender(nodes.filter((x) => x.id === 'b'));
    expect(document.querySelector('[data-node-list-count]')).toHaveTextContent('0 selected');
    expect(document.querySelector('[data-node-list-export]')).toBeDisabled();
  });

  it('a failed export keeps selection mode and its ticks', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    mount({ exportNodes: () => Promise.reject(new Error('disk full')) });
    fireEvent.click(screen.getByText(i18n.t('canvas.sidePanel.select')));
    fireEvent.click(screen.getByText(i18n.t('workbench.selectAll')));
    expect(screen.getByText(i18n.t('canvas.sidePanel.clearAll'))).toBeInTheDocument();
    fireEvent.click(document.querySelector('[data-node-list-export]')!);
    await waitFor(() => expect(document.body).toHaveTextContent(i18n.t('canvas.sidePanel.exportFailed')));
    expect(document.querySelector('[data-node-list-count]')).toHaveTextContent('3 selected');
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  const many = Array.from({ length: 1000 }, (_, i) => n(`n${i}`, i % 2 ? 'text' : 'image', `Node ${i}`, { content: `c${i}` }, i));

  it('with 1,000 nodes mounts only a window of rows; scrolling shows later ones', () => {
    mount({ nodes: many, selectedNodeIds: new Set() });
    expect(document.querySelector('[data-node-list]')).toHaveAttribute('data-node-list-rows', '1000');
    const first = rows();
    expect(first[0]).toBe('n0');
    expect(first.length).toBeGreaterThanOrEqual(listHeightPx / 52);
    expect(first.length).toBeLessThan(30);
    scrollList(500 * 52);
    const later = rows();
    expect(later).toContain('n500');
    expect(later).toContain('n509');
    expect(later).not.toContain('n0');
    expect(later.length).toBeLessThan(30);
    // Each row stands at its place in the list.
    expect((row('n500').parentElement as HTMLElement).style.transform).toBe(`translateY(${500 * 52}px)`);
    expect(row('n500')).toHaveTextContent('Node 500');
  });

  it('with 1,000 nodes, one node changing re-renders its row only, and moving nodes re-renders none', () => {
    const { view } = mount({ nodes: many, selectedNodeIds: new Set() });
    scrollList(495 * 52);
    const rerender = (list: CanvasNode[], selected = new Set<string>()) =>
      view.rerender(
        <AppProviders>
          <NodeListTab nodes={list} selectedNodeIds={selected} onFocusNode={() => {}} onPreviewNode={() => {}} />
        </AppProviders>,
      );
    const before = nodeRowRenders.count;
    const renamed = many.map((x, i) => (i === 500 ? { ...x, title: 'Renamed' } : x));
    rerender(renamed);
    expect(nodeRowRenders.count - before).toBe(1);
    expect(row('n500')).toHaveTextContent('Renamed');
    const moved = renamed.map((x, i) => (i < 50 || (i > 490 && i < 510) ? { ...x, position: { x: x.position.x + 10, y: 5 } } : x));
    const afterRename = nodeRowRenders.count;
    rerender(moved);
    expect(nodeRowRenders.count - afterRename).toBe(0);
    rerender(moved, new Set(['n497']));
    expect(nodeRowRenders.count - afterRename).toBe(1);
    expect(row('n497').style.background).not.toBe('');
  });

  it('a tick on a row scrolled out of view still counts and exports', async () => {
    const exported: string[][] = [];
    mount({ nodes: many, selectedNodeIds: new Set(), exportNodes: async (list) => void exported.push(list.map((x) => x.id)) });
    fireEvent.click(screen.getByText(i18n.t('canvas.sidePanel.select')));
    fireEvent.click(row('n1'));
    scrollList(700 * 52);
    expect(row('n1')).toBeNull();
    fireEvent.click(row('n702'));
    expect(row('n702')).toHaveAttribute('data-ticked', 'true');
    expect(document.querySelector('[data-node-list-count]')).toHaveTextContent('2 selected');
    scrollList(0);
    expect(row('n1')).toHaveAttribute('data-ticked', 'true');
    fireEvent.click(document.querySelector('[data-node-list-export]')!);
    await waitFor(() => expect(exported).toEqual([['n1', 'n702']]));
  });

  it('a focused row stays mounted when scrolled away; the arrow keys move focus, mounting the row they reach', () => {
    mount({ nodes: many, selectedNodeIds: new Set() });
    act(() => row('n2').focus());
    scrollList(400 * 52);
    expect(row('n2')).toBe(document.activeElement);
    // Kept in list order, before the rows in view, so Tab goes on to the next row shown.
    expect(rows().slice(0, 2)).toEqual(['n2', rows()[1]]);
    expect(Number(rows()[1]!.slice(1))).toBeGreaterThan(390);
    fireEvent.keyDown(row('n2'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(row('n3'));
    fireEvent.keyDown(row('n3'), { key: 'End' });
    expect(document.activeElement).toBe(row('n999'));
    expect(listOffset).toBe(1000 * 52 - listHeightPx);
    fireEvent.keyDown(row('n999'), { key: 'ArrowUp' });
    expect(document.activeElement).toBe(row('n998'));
  });

  it('a new search starts at the top of the list', () => {
    mount({ nodes: many, selectedNodeIds: new Set() });
    scrollList(600 * 52);
    fireEvent.change(screen.getByPlaceholderText(i18n.t('canvas.sidePanel.searchNodes')), { target: { value: 'Node 1' } });
    expect(listOffset).toBe(0);
    expect(rows()[0]).toBe('n1');
    expect(document.querySelector('[data-node-list]')).toHaveAttribute('data-node-list-rows', '111');
  });

  it('shows the empty text without nodes', () => {
    mount({ nodes: [] });
    expect(document.body).toHaveTextContent(i18n.t('canvas.sidePanel.noNodes'));
  });
});

describe('assets tab adding files', () => {
  const deps = () => {
    const added: unknown[] = [];
    return {
      added,
      fileDeps: {
        uploadImage: async (f: File) => ({ url: `blob:${f.name}`, storageKey: `image:${f.name}`, width: 2, height: 2, bytes: f.size, mimeType: f.type }),
        uploadVideo: async (f: File) => ({ url: `blob:${f.name}`, storageKey: `video:${f.name}`, bytes: f.size, mimeType: f.type }),
        addAsset: (a: unknown) => String(added.push(a)),
      },
    };
  };
  const input = () => document.querySelector('[data-assets-file-input]') as HTMLInputElement;

  it.each([
    ['a PDF and a PNG add one asset and report one', [new File(['%PDF'], 'doc.pdf', { type: 'application/pdf' }), new File(['png'], 'cat.png', { type: 'image/png' })], 1, 'Added 1 assets'],
    ['only a PDF shows the media-only warning', [new File(['%PDF'], 'doc.pdf', { type: 'application/pdf' })], 0, 'Only image and video files are supported'],
  ])('%s', async (_what, files, count, notice) => {
    const { added, fileDeps } = deps();
    render(
      <AppProviders>
        <AssetsTab onInsertAsset={() => {}} fileDeps={fileDeps} />
      </AppProviders>,
    );
    fireEvent.change(input(), { target: { files } });
    await waitFor(() => expect(document.body).toHaveTextContent(notice));
    expect(added).toHaveLength(count);
    await waitFor(() => expect(document.querySelector('[data-assets-add]')).not.toBeDisabled());
  });
});

describe('assets tab tags', () => {
  const asset = (id: string, tags: string[]): AssetItem => ({ id, kind: 'text', title: id, coverUrl: '', tags, source: '', data: { content: id }, createdAt: '', updatedAt: '' });

  it('a chosen tag whose last asset is removed stops filtering', async () => {
    await useAssetStore.persistence.loaded;
    act(() => useAssetStore.setState({ assets: [asset('tagged', ['x']), asset('plain', [])] }));
    render(
      <AppProviders>
        <AssetsTab onInsertAsset={() => {}} />
      </AppProviders>,
    );
    const tiles = () => [...document.querySelectorAll('[data-asset-tile]')].map((e) => e.getAttribute('data-asset-tile'));
    fireEvent.click(screen.getByText('x'));
    expect(tiles()).toEqual(['tagged']);
    act(() => useAssetStore.getState().removeAsset('tagged'));
    expect(tiles()).toEqual(['plain']);
    expect(document.body).not.toHaveTextContent(i18n.t('canvas.sidePanel.noAssets'));
  });
});

describe('prompts tab', () => {
  const one = fixtureSource('one', 'First collection');
  const two = fixtureSource('two', 'Second collection');

  it('loads a section only when opened; typing a search opens and loads every section', async () => {
    await useFixtureSources([
      [one, [fixturePrompt(one, 1, ['sea'], 'Harbour at dawn'), fixturePrompt(one, 2, [], 'Forest')]],
      [two, [fixturePrompt(two, 3, [], 'Harbour lights')]],
    ]);
    const inserted = vi.fn();
    render(
      <AppProviders>
        <PromptsTab onInsertAsset={inserted} />
      </AppProviders>,
    );
    const section = (id: string) => document.querySelector(`[data-prompt-section="${id}"]`) as HTMLElement;
    expect(section('one').querySelectorAll('[data-prompt-item]')).toHaveLength(0);
    fireEvent.click(section('one').querySelector('button')!);
    await waitFor(() => expect(section('one').querySelectorAll('[data-prompt-item]')).toHaveLength(2));
    expect(section('two').querySelectorAll('[data-prompt-item]')).toHaveLength(0);
    fireEvent.change(screen.getByPlaceholderText(i18n.t('canvas.sidePanel.searchPrompts')), { target: { value: 'harbour' } });
    await waitFor(() => expect(section('two').querySelectorAll('[data-prompt-item]')).toHaveLength(1));
    expect(section('one').querySelectorAll('[data-prompt-item]')).toHaveLength(1);
    expect(section('one').querySelector('[data-prompt-section-count]')).toHaveTextContent('1');
    fireEvent.click(section('two').querySelector(`[aria-label="${i18n.t('canvas.sidePanel.inserted')}"]`)!);
    expect(inserted).toHaveBeenCalledWith({ kind: 'text', content: 'prompt text 3', title: 'Harbour lights' });
    fireEvent.change(screen.getByPlaceholderText(i18n.t('canvas.sidePanel.searchPrompts')), { target: { value: 'nothing like it' } });
    await waitFor(() => expect(section('two')).toHaveTextContent(i18n.t('canvas.sidePanel.noMatchingPrompts')));
  });

  it('a section that cannot load keeps its error and retry until a retried fetch succeeds', { timeout: 60_000 }, async () => {
    const broken = { ...fixtureSource('broken', 'Broken'), url: 'http://prompts.test/broken.json' };
    let healthy = false;
    let fetches = 0;
    vi.stubGlobal('fetch', async () => {
      fetches += 1;
      return healthy ? new Response(JSON.stringify([{ id: 'p1', title: 'Back again', prompt: 'p' }]), { status: 200 }) : new Response('down', { status: 503 });
    });
    try {
      await useFixtureSources([]);
      await act(async () => {
        const { usePromptSourceStore } = await import('../../library/prompt-sources/promptSourceStore');
        usePromptSourceStore.setState((s) => ({ sources: [...s.sources, broken] }));
      });
      render(
        <AppProviders>
          <PromptsTab onInsertAsset={() => {}} />
        </AppProviders>,
      );
      const section = () => document.querySelector('[data-prompt-section="broken"]') as HTMLElement;
      const retry = () => screen.getByRole('button', { name: i18n.t('canvas.sidePanel.loadFailedRetry') });
      // Each load opens the page database and writes the failure: generous waits for a busy machine.
      const settled = { timeout: 15_000 };
      fireEvent.click(section().querySelector('button')!);
      await waitFor(() => expect(retry()).toBeInTheDocument(), settled);
      fireEvent.click(retry());
      await waitFor(() => expect(fetches).toBe(2), settled);
      await waitFor(() => expect(retry()).toBeInTheDocument(), settled);
      expect(section()).not.toHaveTextContent(i18n.t('canvas.sidePanel.sourceEmpty'));
      healthy = true;
      fireEvent.click(retry());
      await waitFor(() => expect(section().querySelectorAll('[data-prompt-item]')).toHaveLength(1), settled);
      expect(section()).toHaveTextContent('Back again');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
