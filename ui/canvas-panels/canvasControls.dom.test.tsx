// The controls around the canvas on the real page: title editing with the page's draft, the
// toolbar following the node type registry, its popovers, and the context menu's rows.
import 'fake-indexeddb/auto';

import { act, fireEvent, render, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { AppProviders } from '../app/AppProviders';
import { useCanvasStore } from '../canvas-model/canvasStore';
import { registerBuiltinNodeTypes, registerNodeTypes, unregisterNodeTypes } from '../canvas-model/nodeRegistry';
import type { CanvasNode } from '../canvas-model/types';
import type { CanvasSlots } from '../canvas/CanvasPage';
import { nodeFrame, openCanvasPage } from '../canvas/pageTestKit';
import { CanvasContextMenu } from './menus/CanvasMenus';
import { CanvasToolbarSlot } from './toolbar/CanvasToolbarSlot';
import { CanvasTopBar } from './top-bar/CanvasTopBar';
import { CanvasTopBarSlot } from './top-bar/CanvasTopBarSlot';
import { ZoomControlsSlot } from './zoom/ZoomControlsSlot';

const slots: CanvasSlots = {
  topBar: (api) => <CanvasTopBarSlot api={api} />,
  toolbar: (api) => <CanvasToolbarSlot api={api} />,
  zoomControls: (api) => <ZoomControlsSlot api={api} />,
};
const text = (id: string): CanvasNode => ({ id, type: 'text', title: id, position: { x: 0, y: 0 }, width: 340, height: 240, metadata: { content: id } });
const q = <T extends Element = HTMLElement>(css: string) => document.querySelector<T>(css);
const storedTitle = () => useCanvasStore.getState().projects.find((p) => p.id === 'P')?.title;
const def = (type: string, showInCreateMenu?: boolean) => ({ type, title: `T ${type}`, defaultSize: { width: 200, height: 100 }, defaultMetadata: {}, showInCreateMenu });

registerBuiltinNodeTypes();

afterEach(() => {
  act(() => unregisterNodeTypes('plug-in'));
});

describe('title editing on the page', () => {
  const edit = () => {
    fireEvent.doubleClick(q('[data-canvas-title]')!);
    return q<HTMLInputElement>('[data-canvas-title-input]')!;
  };

  it.each([
    ['Enter', 'Renamed', 'Renamed', (i: HTMLInputElement) => fireEvent.keyDown(i, { key: 'Enter' })],
    ['leaving the field', 'Left', 'Left', (i: HTMLInputElement) => fireEvent.blur(i)],
    ['a press on a node, which keeps its presses to itself', 'Pressed', 'Pressed', () => fireEvent.pointerDown(nodeFrame('a'), { button: 0 })],
    ['Enter', '    ', 'P', (i: HTMLInputElement) => fireEvent.keyDown(i, { key: 'Enter' })],
    ['Escape', 'Not kept', 'P', (i: HTMLInputElement) => fireEvent.keyDown(i, { key: 'Escape' })],
  ])('finishing with %s after typing %j leaves the title %j', async (_how, typed, expected, finish) => {
    const api = await openCanvasPage([text('a')], slots);
    const input = edit();
    expect(input.value).toBe('P');
    expect(api().isTitleEditing).toBe(true);
    fireEvent.change(input, { target: { value: typed } });
    expect(api().titleDraft).toBe(typed);
    act(() => finish(input));
    await waitFor(() => expect(q('[data-canvas-title-input]')).toBeNull());
    expect(storedTitle()).toBe(expected);
    expect(q('[data-canvas-title]')!.textContent).toBe(expected);
  });

  it('renames once when Enter is followed by the blur and an outside press', async () => {
    await openCanvasPage([text('a')], slots);
    const rename = vi.spyOn(useCanvasStore.getState(), 'renameProject');
    const input = edit();
    fireEvent.change(input, { target: { value: 'Once' } });
    act(() => {
      fireEvent.keyDown(input, { key: 'Enter' });
      fireEvent.blur(input);
      fireEvent.pointerDown(document.body);
    });
    expect(rename.mock.calls).toEqual([['P', 'Once']]);
    rename.mockRestore();
  });
});

describe('the toolbar and the node type registry', () => {
  const extensionRows = () => [...document.querySelectorAll<HTMLElement>('[data-extension-type]')].map((e) => e.dataset.extensionType);

  it('shows plug-in types as they come and go, never those kept out of create menus', async () => {
    const api = await openCanvasPage([text('a')], slots);
    expect(q('[data-toolbar-item="tool-extensions"]')).toBeNull();
    act(() => registerNodeTypes([def('p.unset'), def('p.hidden', false), def('p.shown', true)], 'plug-in'));
    fireEvent.click(q('[data-toolbar-item="tool-extensions"]')!);
    expect(extensionRows()).toEqual(['p.unset', 'p.shown']);
    fireEvent.click(q('[data-extension-type="p.shown"]')!);
    expect(api().nodes.map((n) => n.type)).toEqual(['text', 'p.shown']);
    expect(q('[data-toolbar-popover]')).toBeNull();

    // The create menu lists the same types, after the six kinds.
    fireEvent.doubleClick(q('[data-canvas-surface]')!, { clientX: 500, clientY: 400 });
    const menu = [...document.querySelectorAll<HTMLElement>('[data-create-node-menu] [data-create-menu-item]')].map((e) => e.dataset.createMenuItem);
    expect(menu).toEqual(['text', 'image', 'video', 'audio', 'config', 'group', 'p.unset', 'p.shown']);

    act(() => unregisterNodeTypes('plug-in'));
    expect(q('[data-toolbar-item="tool-extensions"]')).toBeNull();
    expect(q('[data-create-node-menu] [data-create-menu-item="p.shown"]')).toBeNull();
  });

  it('keeps one popover open at a time and closes both on a press outside, even one a node keeps to itself', async () => {
    await openCanvasPage([text('a')], slots);
    act(() => registerNodeTypes([def('p.one')], 'plug-in'));
    const open = () => [...document.querySelectorAll<HTMLElement>('[data-toolbar-popover]')].map((e) => e.dataset.toolbarPopover);
    const pressed = (id: string) => q(`[data-toolbar-item="${id}"]`)!.getAttribute('aria-pressed');
    fireEvent.click(q('[data-toolbar-item="tool-extensions"]')!);
    expect([open(), pressed('tool-extensions'), pressed('tool-style')]).toEqual([['extensions'], 'true', 'false']);
    fireEvent.click(q('[data-toolbar-item="tool-style"]')!);
    expect([open(), pressed('tool-extensions'), pressed('tool-style')]).toEqual([['appearance'], 'false', 'true']);
    // A press inside the popover keeps it.
    fireEvent.pointerDown(q('[data-toolbar-popover="appearance"]')!);
    expect(open()).toEqual(['appearance']);
    fireEvent.click(q('[data-toolbar-item="tool-style"]')!);
    expect(open()).toEqual([]);
    fireEvent.click(q('[data-toolbar-item="tool-extensions"]')!);
    fireEvent.pointerDown(nodeFrame('a'), { button: 0 });
    expect(open()).toEqual([]);
  });

  it('shows the delete button only while a node is selected, and deletes the selection', async () => {
    const api = await openCanvasPage([text('a'), text('b')], slots);
    expect(q('[data-toolbar-item="tool-delete"]')).toBeNull();
    act(() => api().setSelectedNodeIds(new Set(['a', 'b'])));
    fireEvent.click(q('[data-toolbar-item="tool-delete"]')!);
    expect(api().nodes).toEqual([]);
    expect(q('[data-toolbar-item="tool-delete"]')).toBeNull();
  });
});

describe('the zoom bar on the page', () => {
  it('follows the view and resets to 100%', async () => {
    const api = await openCanvasPage([text('a')], slots);
    act(() => api().zoomTo(12));
    expect(q('[data-zoom-percent]')!.textContent).toBe('500%');
    expect(q('[data-zoom-controls] [role="slider"]')!.getAttribute('aria-valuenow')).toBe('500');
    act(() => api().zoomTo(0.001));
    expect(q('[data-zoom-percent]')!.textContent).toBe('5%');
    fireEvent.click(q('[data-zoom-control="reset"]')!);
    expect(q('[data-zoom-percent]')!.textContent).toBe('100%');
  });
});

describe('the context menu', () => {
  const rows = () => [...document.querySelectorAll<HTMLElement>('[data-context-menu-row], [role="separator"]')].map((e) => e.dataset.contextMenuRow ?? '|');

  it.each([
    ['a connection', { type: 'connection', x: 5, y: 5, connectionId: 'c' } as const, true, ['delete']],
    ['an image node', { type: 'node', x: 5, y: 5, nodeId: 'n' } as const, false, ['duplicate', 'delete']],
    ['a video node with content', { type: 'node', x: 5, y: 5, nodeId: 'n' } as const, true, ['capture-first', 'capture-last', 'capture-current', '|', 'duplicate', 'delete']],
  ])('on %s shows its rows in order', (_name, menu, canCapture, expected) => {
    const calls: string[] = [];
    render(
      <CanvasContextMenu
        menu={menu}
        canCaptureVideoFrame={canCapture}
        onCaptureVideoFrame={(kind) => calls.push(`capture:${kind}`)}
        onDuplicate={() => calls.push('duplicate')}
        onDelete={() => calls.push('delete')}
        onClose={() => calls.push('close')}
      />,
    );
    expect(rows()).toEqual(expected);
    fireEvent.click(q(`[data-context-menu-row="${expected[0]}"]`)!);
    expect(calls).toEqual([expected[0].startsWith('capture') ? `capture:${expected[0].slice(8)}` : expected[0], 'close']);
  });

  it('puts extension rows above Delete, and closes on a press outside but not in a popup of the widget set', () => {
    const onClose = vi.fn();
    render(
      <>
        <CanvasContextMenu menu={{ type: 'node', x: 1, y: 1, nodeId: 'n' }} onDelete={() => {}} onClose={onClose} extraItems={<button data-context-menu-row="plug-in">x</button>} />
        <div className="ant-dropdown">
          <button data-popup>in a popup</button>
        </div>
        <button data-elsewhere>elsewhere</button>
      </>,
    );
    expect(rows()).toEqual(['plug-in', 'delete']);
    fireEvent.pointerDown(q('[data-context-menu-row="plug-in"]')!);
    fireEvent.pointerDown(q('[data-popup]')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(q('[data-elsewhere]')!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('the canvas menu', () => {
  const w = window as unknown as { __VELMORA_SHELL__?: boolean; __VELMORA_BRIDGE__?: { invoke: (cmd: string, args: unknown) => Promise<unknown> } };
  afterEach(() => {
    delete w.__VELMORA_SHELL__;
    delete w.__VELMORA_BRIDGE__;
  });

  it.each([
    ['its message', 'no handler for https', 'Cannot open the documentation: no handler for https'],
    ['the browser hint when it has none', '', 'Cannot open the documentation. Check the default browser.'],
  ])('shows the opener failure of the documentation item with %s', async (_what, failure, shown) => {
    const { i18n } = await import('../app/i18n');
    await i18n.changeLanguage('en-US');
    const none = () => {};
    render(
      <AppProviders>
        <MemoryRouter>
        <CanvasTopBar title="P" titleDraft="P" isTitleEditing={false} onTitleDraftChange={none} onStartTitleEditing={none} onFinishTitleEditing={none} onCancelTitleEditing={none}
          canUndo={false} canRedo={false} onHome={none} onProjects={none} onCreateProject={none} onDeleteProject={none} onExportProject={none} onImportImage={none} onUndo={none} onRedo={none} />
        </MemoryRouter>
      </AppProviders>,
    );
    w.__VELMORA_SHELL__ = true;
    w.__VELMORA_BRIDGE__ = { invoke: () => Promise.reject(failure) };
    fireEvent.click(q('[data-top-bar-button="menu"]')!);
    await waitFor(() => expect(q('[data-canvas-menu-item="docs"]')).not.toBeNull());
    fireEvent.click(q('[data-canvas-menu-item="docs"]')!);
    await waitFor(() => expect(document.body).toHaveTextContent(shown));
  });
});
