import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createCanvasStore, createCanvasStoreStorage, holdProjectWrites } from './canvasStore';
import type { TextStorage } from './persist/envelope';
import { flushWhenPageHides } from './persist/coalescingStorage';
import { setSaveFailureNotice } from './persist/saveNotice';
import { createAppStateStorage, StoredValueUnreadableError } from './persist/appStateStorage';
import { createDatabaseOpener } from './db/openSchemaDatabase';
import { MemoryStorage } from '../test-setup/memoryStorage';
import { i18n } from '../app/i18n';

const KEY = 'endless-board:canvas_store';

/** Text storage over a Map that records writes and can be made to fail or to hold a read. */
class RecordingStorage implements TextStorage {
  values = new Map<string, string>();
  writes: string[] = [];
  failWrites = 0;
  readError: unknown = null;
  private releaseRead: (() => void) | null = null;
  holdReads = false;

  constructor(initial?: string) {
    if (initial !== undefined) this.values.set(KEY, initial);
  }
  async getItem(key: string) {
    if (this.holdReads) await new Promise<void>((resolve) => (this.releaseRead = resolve));
    if (this.readError) throw this.readError;
    return this.values.get(key) ?? null;
  }
  async setItem(key: string, text: string) {
    if (this.failWrites > 0) {
      this.failWrites -= 1;
      throw new DOMException('full', 'QuotaExceededError');
    }
    this.writes.push(text);
    this.values.set(key, text);
  }
  async removeItem(key: string) {
    this.values.delete(key);
  }
  release() {
    this.releaseRead?.();
  }
}

function setup(base: RecordingStorage) {
  const storage = createCanvasStoreStorage(base);
  const store = createCanvasStore(storage);
  return { store, storage, state: () => store.getState() };
}

const stored = (projects: unknown[]) => JSON.stringify({ state: { projects }, version: 0 });
const project = { id: 'p1', title: 'Kept', createdAt: '2024-01-01T00:00:00.000Z', updatedAt: '2024-01-01T00:00:00.000Z', nodes: [], connections: [], chatSessions: [], activeChatId: null, backgroundMode: 'lines', showImageInfo: false, viewport: { x: 0, y: 0, k: 1 } };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
  setSaveFailureNotice(null);
});

describe('project store persistence', () => {
  it('writes the empty envelope 400 ms after a first start', async () => {
    const base = new RecordingStorage();
    const { store, state } = setup(base);
    await store.persistence.loaded;
    expect(state().hydrated).toBe(true);
    await vi.advanceTimersByTimeAsync(399);
    expect(base.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(base.writes).toEqual(['{"state":{"projects":[]},"version":0}']);
  });

  it('writes nothing after a successful load without changes', async () => {
    const base = new RecordingStorage(stored([project]));
    const { store, state } = setup(base);
    await store.persistence.loaded;
    await vi.advanceTimersByTimeAsync(5000);
    expect(state().projects.map((p) => p.title)).toEqual(['Kept']);
    expect(base.writes).toEqual([]);
  });

  it('coalesces twenty updates 30 ms apart into one write 400 ms after the last', async () => {
    const base = new RecordingStorage(stored([project]));
    const { store, state } = setup(base);
    await store.persistence.loaded;
    for (let i = 0; i < 20; i += 1) {
      state().updateProject('p1', { title: `t${i}` });
      await vi.advanceTimersByTimeAsync(i < 19 ? 30 : 0);
    }
    await vi.advanceTimersByTimeAsync(399);
    expect(base.writes).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(base.writes).toHaveLength(1);
    expect(JSON.parse(base.writes[0]).state.projects[0].title).toBe('t19');
  });

  it('writes a fast burst of changes at most a second after its first unwritten change', async () => {
    const base = new RecordingStorage(stored([project]));
    const { store, state } = setup(base);
    await store.persistence.loaded;
    const titles = () => base.writes.map((w) => JSON.parse(w).state.projects[0].title);
    // A key every 100 ms for 2.5 s: the quiet rule alone would write nothing until the end.
    for (let i = 0; i <= 25; i += 1) {
      state().updateProject('p1', { title: `k${i}` });
      if (i === 9) expect(titles()).toEqual([]);
      await vi.advanceTimersByTimeAsync(i < 25 ? 100 : 0);
    }
    expect(titles()).toEqual(['k9', 'k19']);
    await vi.advanceTimersByTimeAsync(399);
    expect(titles()).toEqual(['k9', 'k19']);
    await vi.advanceTimersByTimeAsync(1);
    expect(titles()).toEqual(['k9', 'k19', 'k25']);
  });

  it('keeps a write that falls due after a pause during a hold until the hold ends, never past the cap; a flush writes at once', async () => {
    const base = new RecordingStorage(stored([project]));
    const { store, storage, state } = setup(base);
    await store.persistence.loaded;
    const titles = () => base.writes.map((w) => JSON.parse(w).state.projects[0].title);
    const release = holdProjectWrites();
    state().updateProject('p1', { title: 'held' });
    await vi.advanceTimersByTimeAsync(600);
    expect(base.writes).toHaveLength(0);
    release();
    release();
    await vi.advanceTimersByTimeAsync(100);
    expect(titles()).toEqual(['held']);

    // A drag that lasts: what was typed before it is still written a second after it was typed.
    const long = holdProjectWrites();
    state().updateProject('p1', { title: 'typed before the drag' });
    await vi.advanceTimersByTimeAsync(999);
    expect(titles()).toEqual(['held']);
    await vi.advanceTimersByTimeAsync(1);
    expect(titles()).toEqual(['held', 'typed before the drag']);
    long();
    base.writes.length = 0;

    const again = holdProjectWrites();
    state().updateProject('p1', { title: 'closing' });
    await storage.flush();
    expect(titles()).toEqual(['closing']);
    again();
    await vi.advanceTimersByTimeAsync(1000);
    expect(titles()).toEqual(['closing']);
  });

  it.each([
    ['unparsable text', 'not json', null],
    ['an envelope of version 1', JSON.stringify({ state: { projects: [project] }, version: 1 }), null],
    ['a read that throws with no fallback copy', stored([project]), new StoredValueUnreadableError(KEY, new Error('x'))],
    ['projects null', JSON.stringify({ state: { projects: null }, version: 0 }), null],
    ['projects a string', JSON.stringify({ state: { projects: 'p1' }, version: 0 }), null],
    ['projects an object', JSON.stringify({ state: { projects: { p1: project } }, version: 0 }), null],
    ['no projects field', JSON.stringify({ state: {}, version: 0 }), null],
    ['a state that is a list', JSON.stringify({ state: [project], version: 0 }), null],
  ])('never writes after a failed load: %s', async (_label, text, readError) => {
    const base = new RecordingStorage(text);
    base.readError = readError;
    const { store, storage, state } = setup(base);
    await store.persistence.loaded;
    expect(state()).toMatchObject({ hydrated: true, loadFailed: true, projects: [] });
    state().createProject('x');
    state().createProject('y');
    await vi.advanceTimersByTimeAsync(1000);
    await storage.flush();
    expect(base.writes).toEqual([]);
    expect(base.values.get(KEY)).toBe(text);
  });

  it('repairs on load what the list and the canvas cannot show, keeps the sound projects, and writes the repaired list', async () => {
    const text = stored([
      project,
      'p2',
      { ...project, id: 'p3', title: { text: 'x' }, nodes: [null, 7, 'x'], connections: {} },
      { ...project, id: 'p4', updatedAt: 'soon', nodes: [{ id: 'n', type: 'text', title: 'n', position: { x: 0 }, width: 1, height: 1, metadata: [] }] },
    ]);
    const base = new RecordingStorage(text);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { store, storage, state } = setup(base);
    await store.persistence.loaded;
    warn.mockRestore();
    expect(state()).toMatchObject({ hydrated: true, loadFailed: false });
    expect(state().projects.map((p) => p.id)).toEqual(['p1', 'p3', 'p4']);
    expect(state().projects[0]).toEqual(project);
    expect(state().projects[1]).toMatchObject({ title: i18n.t('canvas.project.untitled'), nodes: [], connections: [] });
    expect(state().projects[2]).toMatchObject({ updatedAt: project.createdAt, nodes: [{ id: 'n', position: { x: 0, y: 0 }, metadata: {} }] });
    await vi.advanceTimersByTimeAsync(1000);
    await storage.flush();
    expect(base.writes).toHaveLength(1);
    expect(JSON.parse(base.writes[0]).state.projects).toEqual(state().projects);
  });

  it('writes nothing before the load has finished, and the loaded list replaces early changes', async () => {
    const base = new RecordingStorage(stored([project]));
    base.holdReads = true;
    const { store, state } = setup(base);
    state().createProject('early');
    await vi.advanceTimersByTimeAsync(1000);
    expect(base.writes).toEqual([]);
    expect(state().hydrated).toBe(false);
    base.release();
    await store.persistence.loaded;
    expect(state().projects.map((p) => p.id)).toEqual(['p1']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(base.writes).toEqual([]);
  });

  it('flushes the pending write when the page is hidden or closed', async () => {
    const base = new RecordingStorage(stored([project]));
    const { store, storage, state } = setup(base);
    await store.persistence.loaded;
    const win = new EventTarget();
    const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' });
    flushWhenPageHides(storage.flush, win, doc);

    state().renameProject('p1', 'A');
    win.dispatchEvent(new Event('pagehide'));
    await vi.advanceTimersByTimeAsync(0);
    expect(base.writes).toHaveLength(1);

    state().renameProject('p1', 'B');
    doc.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(base.writes).toHaveLength(1);
    doc.visibilityState = 'hidden';
    doc.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(base.writes.map((w) => JSON.parse(w).state.projects[0].title)).toEqual(['A', 'B']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(base.writes).toHaveLength(2);
  });

  it('reports a failed write once per run of failures and writes again on the next change', async () => {
    const notices: string[] = [];
    setSaveFailureNotice((text) => notices.push(text));
    const base = new RecordingStorage(stored([project]));
    const { store, storage, state } = setup(base);
    await store.persistence.loaded;

    base.failWrites = 2;
    state().renameProject('p1', 'one');
    await vi.advanceTimersByTimeAsync(400);
    state().renameProject('p1', 'two');
    await vi.advanceTimersByTimeAsync(400);
    expect(notices).toHaveLength(1);
    expect(base.writes).toEqual([]);
    expect(storage.hasUnsavedChanges()).toBe(true);

    state().renameProject('p1', 'three');
    await vi.advanceTimersByTimeAsync(400);
    expect(base.writes.map((w) => JSON.parse(w).state.projects[0].title)).toEqual(['three']);

    base.failWrites = 1;
    state().renameProject('p1', 'four');
    await vi.advanceTimersByTimeAsync(400);
    expect(notices).toHaveLength(2);
    await storage.flush();
    expect(JSON.parse(base.writes.at(-1)!).state.projects[0].title).toBe('four');
  });
});

describe('project store actions', () => {
  it('keeps the old title for a blank rename but still updates updatedAt', async () => {
    const { store, state } = setup(new RecordingStorage(stored([project])));
    await store.persistence.loaded;
    vi.setSystemTime(new Date('2025-03-01T10:00:00Z'));
    state().renameProject('p1', '   ');
    expect(state().projects[0]).toMatchObject({ title: 'Kept', updatedAt: '2025-03-01T10:00:00.000Z' });
    state().renameProject('p1', '  New  ');
    expect(state().projects[0].title).toBe('New');
  });

  it('imports with a new id, keeping createdAt, and places new projects first', async () => {
    const { store, state } = setup(new RecordingStorage());
    await store.persistence.loaded;
    const created = state().createProject('first');
    const imported = state().importProject({ ...project, id: 'p1', title: '' } as never);
    expect(imported).not.toBe('p1');
    expect(imported).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(state().projects.map((p) => p.id)).toEqual([imported, created]);
    expect(state().projects[0].createdAt).toBe(project.createdAt);
    expect(state().openProject('nope')).toBeUndefined();
  });

  it('leaves the list untouched for an unknown id', async () => {
    const { store, state } = setup(new RecordingStorage(stored([project])));
    await store.persistence.loaded;
    const before = state().projects;
    state().updateProject('nope', { title: 'x' });
    state().deleteProjects(['nope']);
    expect(state().projects).toBe(before);
    state().deleteProjects(['p1']);
    expect(state().projects).toEqual([]);
  });
});

describe('project saves on a full disk', () => {
  it('counts a save as done only when IndexedDB took it: notice once, fallback copy kept, next change retries', async () => {
    vi.useRealTimers();
    const notices: string[] = [];
    setSaveFailureNotice((text) => notices.push(text));
    const local = new MemoryStorage();
    const open = createDatabaseOpener(`full-disk-${Math.random()}`, ['app_state']);
    let full = false;
    // The real database, whose writes fail while the disk is full.
    const db = async () => {
      const real = await open();
      return new Proxy(real, {
        get: (target, prop) => {
          const refuse = () => Promise.reject(new DOMException('disk full', 'QuotaExceededError'));
          if (prop === 'put' && full) return refuse;
          if (prop === 'transaction' && full) return () => ({ objectStore: () => ({ put: refuse }), done: Promise.resolve() });
          const value: unknown = Reflect.get(target, prop);
          return typeof value === 'function' ? value.bind(target) : value;
        },
      });
    };
    const base = createAppStateStorage({ open: db, local: () => local });
    await base.setItem(KEY, stored([project]));
    const storage = createCanvasStoreStorage(base);
    const store = createCanvasStore(storage);
    await store.persistence.loaded;
    const inDb = async () => JSON.parse((await (await open()).get('app_state', KEY)) as string).state.projects[0].title;

    full = true;
    store.getState().renameProject('p1', 'lost?');
    await vi.waitFor(() => expect(notices).toEqual([i18n.t('common.saveFailed')]));
    expect(JSON.parse(local.getItem(KEY) as string).state.projects[0].title).toBe('lost?');
    expect(storage.hasUnsavedChanges()).toBe(true);
    expect(await inDb()).toBe('Kept');

    store.getState().renameProject('p1', 'still full');
    await vi.waitFor(() => expect(JSON.parse(local.getItem(KEY) as string).state.projects[0].title).toBe('still full'));
    expect(notices).toHaveLength(1);

    full = false;
    store.getState().renameProject('p1', 'saved');
    await vi.waitFor(async () => expect(await inDb()).toBe('saved'));
    expect(local.getItem(KEY)).toBeNull();
    expect(storage.hasUnsavedChanges()).toBe(false);
  });
});
