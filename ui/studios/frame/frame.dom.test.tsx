import { act, render, renderHook, waitFor } from '@testing-library/react';
import { createRef } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { useTaskBusStore } from '../../extensions/taskBusStore';
import { readClipboardImages } from './clipboardImages';
import { createStudioCleanupSource } from './studioCleanup';
import { useReferenceDrop, type ShellDropDeps } from './useReferenceDrop';
import { useStudioReferences } from './useStudioReferences';
import { useWorkbenchCommand } from './useWorkbenchCommand';
import type { WindowDragDropEvent } from '../../shell/windowEvents';

vi.mock('../../canvas-model/media/imageStore', () => {
  let n = 0;
  return {
    uploadImage: async (source: Blob) => {
      n += 1;
      return { url: `blob:ref-${n}`, storageKey: `image:ref-${n}`, bytes: source.size, mimeType: source.type, width: 1, height: 1 };
    },
    getImageBlob: async () => undefined,
    holdImageUrl: async () => ({ url: '', release() {} }),
  };
});

const png = (name: string) => new File([new Uint8Array([1])], name, { type: 'image/png' });
const notices = () => ({ success: vi.fn(), error: vi.fn(), warning: vi.fn() });

describe('the clipboard reader', () => {
  it('takes every image type of every item, and nothing else', async () => {
    const item = (types: Record<string, string>) => ({ types: Object.keys(types), getType: async (type: string) => new Blob([types[type]], { type }) });
    const board = { read: async () => [item({ 'text/plain': 'x', 'image/png': 'a' }), item({ 'image/jpeg': 'b', 'image/webp': 'c' }), item({ 'text/html': 'y' })] } as never;
    const images = await readClipboardImages(board);
    expect(images.map((b) => b.type)).toEqual(['image/png', 'image/jpeg', 'image/webp']);
    await expect(readClipboardImages({ read: () => Promise.reject(new Error('denied')) } as never)).rejects.toThrow();
  });
});

describe('a capped reference list', () => {
  const setup = (cap?: number) => {
    const n = notices();
    const cleanup = createStudioCleanupSource('videoStudio');
    const hook = renderHook(() =>
      useStudioReferences({ cleanup, cap, notices: n, texts: { clipboardEmpty: 'empty', clipboardAdded: (c) => `added ${c}`, unsupportedFiles: 'only images' } }),
    );
    return { hook, n, cleanup };
  };

  it('takes 7 of 8 dropped images, warns of a non-image while taking the images, and roots the strip', async () => {
    const { hook, n, cleanup } = setup(7);
    const files = [...Array.from({ length: 8 }, (_, i) => png(`${i}.png`)), new File(['x'], 'notes.txt', { type: 'text/plain' })];
    await act(() => hook.result.current.addFiles(files));
    expect(hook.result.current.references.map((r) => r.name)).toEqual(['0.png', '1.png', '2.png', '3.png', '4.png', '5.png', '6.png']);
    expect(n.warning).toHaveBeenCalledWith('only images');
    expect(JSON.stringify(cleanup.roots())).toContain('image:ref-');
    hook.unmount();
    expect(cleanup.roots()).toEqual([null]);
  });

  it('a paste onto a full list reports 0; pasted names count from 1 each time', async () => {
    const { hook, n } = setup(7);
    const images = (k: number) => Array.from({ length: k }, (_, i) => ({ types: ['image/png'], getType: async () => new Blob([String(i)], { type: 'image/png' }) }));
    let offered = images(2);
    vi.stubGlobal('navigator', { clipboard: { read: async () => offered } });
    try {
      await act(() => hook.result.current.addFromClipboard());
      await act(() => hook.result.current.addFromClipboard());
      expect(hook.result.current.references.map((r) => r.name)).toEqual(['clipboard-1.png', 'clipboard-2.png', 'clipboard-1.png', 'clipboard-2.png']);
      offered = images(5);
      await act(() => hook.result.current.addFromClipboard());
      expect(n.success.mock.calls.map(([text]) => text)).toEqual(['added 2', 'added 2', 'added 3']);
      await act(() => hook.result.current.addFromClipboard());
      expect(n.success).toHaveBeenLastCalledWith('added 0');
      expect(hook.result.current.references).toHaveLength(7);
      offered = [];
      await act(() => hook.result.current.addFromClipboard());
      expect(n.error).toHaveBeenCalledWith('empty');
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('adds none of a choice when one of its images cannot be stored', async () => {
    const { hook } = setup();
    const broken = png('broken.png');
    Object.defineProperty(broken, 'type', { get: () => 'image/png' });
    const { uploadImage } = await import('../../canvas-model/media/imageStore');
    const spy = vi.spyOn(await import('../../canvas-model/media/imageStore'), 'uploadImage');
    spy.mockImplementation(async (source) => {
      if (source === broken) throw new Error('unreadable');
      return uploadImage(source as Blob);
    });
    await act(() => hook.result.current.addFiles([png('a.png'), broken]));
    expect(hook.result.current.references).toEqual([]);
    spy.mockRestore();
  });
});

describe('workbench commands', () => {
  it('are taken once per nonce; a run while busy fails its task and still replaces the prompt', async () => {
    let busy = false;
    const setPrompt = vi.fn();
    const onRun = vi.fn();
    renderHook(() => useWorkbenchCommand({ kind: 'image', isBusy: () => busy, setPrompt, onRun, busyText: 'busy now' }));
    const dispatch = useTaskBusStore.getState().dispatchImage;

    let first: string | undefined;
    act(() => void (first = dispatch({ prompt: 'first', run: true })));
    await waitFor(() => expect(onRun).toHaveBeenCalledTimes(1));
    expect(setPrompt).toHaveBeenLastCalledWith('first');
    expect(useTaskBusStore.getState().imageCommand).toBeNull();

    // The same command put back (same nonce) is ignored.
    const nonce = Number(first!.slice('image-'.length));
    const taken = { prompt: 'again', run: true, nonce, taskId: first };
    act(() => useTaskBusStore.setState({ imageCommand: taken }));
    expect(setPrompt).toHaveBeenCalledTimes(1);

    busy = true;
    let id: string | undefined;
    act(() => void (id = dispatch({ prompt: 'second', run: true })));
    expect(setPrompt).toHaveBeenLastCalledWith('second');
    expect(onRun).toHaveBeenCalledTimes(1);
    expect(useTaskBusStore.getState().tasks.find((t) => t.id === id)).toMatchObject({ status: 'failed', error: 'busy now' });
  });
});

describe('window drops on the strip', () => {
  it('highlight and drop only inside the strip; the dropped paths are read as typed files', async () => {
    let emit: (e: WindowDragDropEvent & { event: string; id: number }) => void = () => {};
    const deps: ShellDropDeps = {
      subscribe: async (handler) => {
        emit = handler;
        return async () => {};
      },
      toLogical: async (p) => p,
      readFile: async () => new Uint8Array([1, 2]),
    };
    const strip = createRef<HTMLDivElement>();
    const onFiles = vi.fn();
    function Harness() {
      const { dragging } = useReferenceDrop({ strip, onFiles, onReadError: () => {} }, deps);
      return <div ref={strip} data-dragging={String(dragging)} />;
    }
    const { container } = render(<Harness />);
    const el = container.firstElementChild as HTMLElement;
    el.getBoundingClientRect = () => ({ left: 10, top: 10, right: 110, bottom: 60, width: 100, height: 50, x: 10, y: 10, toJSON() {} });
    await waitFor(() => expect(emit).not.toBe(undefined));
    const base = { event: 'e', id: 1 };
    await act(async () => emit({ ...base, type: 'enter', paths: ['/a.png'], position: { x: 50, y: 30 } }));
    await waitFor(() => expect(el.dataset.dragging).toBe('true'));
    await act(async () => emit({ ...base, type: 'over', position: { x: 500, y: 30 } }));
    await waitFor(() => expect(el.dataset.dragging).toBe('false'));
    await act(async () => emit({ ...base, type: 'drop', paths: ['/a.png'], position: { x: 500, y: 30 } }));
    await act(async () => emit({ ...base, type: 'drop', paths: ['/tmp/one.png', '/tmp/two.jpg'], position: { x: 20, y: 20 } }));
    await waitFor(() => expect(onFiles).toHaveBeenCalledTimes(1));
    expect(onFiles.mock.calls[0][0].map((f: File) => [f.name, f.type])).toEqual([
      ['one.png', 'image/png'],
      ['two.jpg', 'image/jpeg'],
    ]);
  });
});
