import { openDB, type IDBPDatabase } from 'idb';
import { describe, expect, it, vi } from 'vitest';

import { MemoryStorage } from '../../test-setup/memoryStorage';
import { createDatabaseOpener } from '../db/openSchemaDatabase';
import { endlessBoardStores, openEndlessBoardDb } from '../db/endlessBoardDb';
import { openVelmoraCanvasDb } from '../db/velmoraCanvasDb';
import { createAppStateStorage, DurableWriteFailedError, StoredValueUnreadableError } from './appStateStorage';
import { createCoalescingStorage } from './coalescingStorage';

describe('database schema', () => {
  it('creates every store of both databases on first open', async () => {
    const main = await openEndlessBoardDb();
    expect([...main.objectStoreNames].sort()).toEqual(Object.values(endlessBoardStores).sort());
    expect(await openEndlessBoardDb()).toBe(main);
    const studio = await openVelmoraCanvasDb();
    expect([...studio.objectStoreNames].sort()).toEqual(['director_projects', 'ecommerce_projects']);
  });

  it('adds stores missing from an older database by upgrading one version, keeping data', async () => {
    const old = await openDB('schema-old', 3, { upgrade: (db) => void db.createObjectStore('app_state') });
    await old.put('app_state', 'kept', 'k');
    old.close();
    const db = await createDatabaseOpener('schema-old', ['app_state', 'image_files', 'media_files'])();
    expect(db.version).toBe(4);
    expect([...db.objectStoreNames].sort()).toEqual(['app_state', 'image_files', 'media_files']);
    expect(await db.get('app_state', 'k')).toBe('kept');
  });
});

type Method = 'get' | 'put' | 'delete';
/** A real database whose named methods fail, as a broken IndexedDB backend does. */
function failing(db: IDBPDatabase, overrides: Partial<Record<Method, () => Promise<never>>>): IDBPDatabase {
  const pick = (m: Method) => overrides[m] ?? (db[m] as (...a: unknown[]) => unknown).bind(db);
  const put = overrides.put;
  const transaction = put ? () => ({ objectStore: () => ({ put }), done: Promise.resolve() }) : db.transaction.bind(db);
  return { get: pick('get'), put: pick('put'), delete: pick('delete'), transaction } as unknown as IDBPDatabase;
}
const throwingDb = (overrides: Partial<Record<Method, () => Promise<never>>>) => async () =>
  failing(await createDatabaseOpener(`stub-${Math.random()}`, ['app_state'])(), overrides);
const fail = () => Promise.reject(new DOMException('broken', 'UnknownError'));

describe('appStateStorage', () => {
  it('round-trips text in IndexedDB and treats an empty value as absent', async () => {
    const local = new MemoryStorage();
    const storage = createAppStateStorage({ open: createDatabaseOpener('kv-roundtrip', ['app_state']), local: () => local });
    await storage.setItem('a', '{"x":1}');
    expect(await storage.getItem('a')).toBe('{"x":1}');
    await storage.setItem('a', '');
    expect(await storage.getItem('a')).toBeNull();
    await storage.removeItem('a');
    expect(await storage.getItem('a')).toBeNull();
    expect(local.length).toBe(0);
  });

  it.each([
    ['IndexedDB unusable, copy present', () => Promise.reject(new Error('no idb')), 'copy', 'copy'],
    ['IndexedDB unusable, no copy', () => Promise.reject(new Error('no idb')), null, null],
    ['read throws, copy present', throwingDb({ get: fail }), 'copy', 'copy'],
  ] as const)('reads: %s', async (_label, open, copy, expected) => {
    const local = new MemoryStorage();
    if (copy) local.setItem('k', copy);
    const storage = createAppStateStorage({ open, local: () => local });
    expect(await storage.getItem('k')).toBe(expected);
  });

  it('fails the read when IndexedDB is open but throws and no copy exists', async () => {
    const storage = createAppStateStorage({ open: throwingDb({ get: fail }), local: () => new MemoryStorage() });
    await expect(storage.getItem('k')).rejects.toBeInstanceOf(StoredValueUnreadableError);
  });

  it('keeps a fallback write as the newest value until IndexedDB takes a write again', async () => {
    const local = new MemoryStorage();
    const open = createDatabaseOpener('kv-fallback', ['app_state']);
    const good = createAppStateStorage({ open, local: () => local });
    await good.setItem('k', 'old');
    const broken = createAppStateStorage({ open: async () => failing(await open(), { put: fail }), local: () => local });
    await expect(broken.setItem('k', 'newer')).rejects.toBeInstanceOf(DurableWriteFailedError);
    expect(local.getItem('k')).toBe('newer');
    expect(await good.getItem('k')).toBe('newer');
    await good.setItem('k', 'newest');
    expect(local.getItem('k')).toBeNull();
    expect(await good.getItem('k')).toBe('newest');
  });

  it('counts a write as done only once its transaction has committed', async () => {
    let commit!: () => void;
    let abort!: (e: unknown) => void;
    const db = {
      // As IndexedDB does: the request succeeds before the transaction commits.
      put: async () => 'k',
      transaction: () => ({ objectStore: () => ({ put: async () => 'k' }), done: new Promise<void>((res, rej) => ((commit = res), (abort = rej))) }),
    } as unknown as IDBPDatabase;
    const local = new MemoryStorage();
    const storage = createAppStateStorage({ open: async () => db, local: () => local });
    let done = false;
    const write = Promise.resolve(storage.setItem('k', 'v')).then(() => (done = true));
    await new Promise((r) => setTimeout(r, 20));
    expect(done).toBe(false);
    commit();
    await write;
    expect(done).toBe(true);

    const aborted = storage.setItem('k', 'w');
    await new Promise((r) => setTimeout(r, 0));
    abort(new DOMException('full', 'QuotaExceededError'));
    await expect(aborted).rejects.toBeInstanceOf(DurableWriteFailedError);
    expect(local.getItem('k')).toBe('w');
  });

  it('lets the fallback’s own failure propagate', async () => {
    const local = new MemoryStorage();
    local.failWrites = true;
    const storage = createAppStateStorage({ open: () => Promise.reject(new Error('no idb')), local: () => local });
    await expect(storage.setItem('k', 'v')).rejects.toThrow();
  });
});

describe('immediate envelope storage', () => {
  it('writes each change, reports a failing run once and re-arms after a success', async () => {
    const { createAppStateEnvelopeStorage } = await import('./appStateEnvelopeStorage');
    const { setSaveFailureNotice } = await import('./saveNotice');
    const notices: string[] = [];
    setSaveFailureNotice((text) => notices.push(text));
    const local = new MemoryStorage();
    let broken = true;
    const open = createDatabaseOpener('kv-immediate', ['app_state']);
    const base = createAppStateStorage({
      open: async () => failing(await open(), broken ? { put: fail } : {}),
      local: () => local,
    });
    local.failWrites = true;
    const storage = createAppStateEnvelopeStorage<{ n: number }>(base);
    await storage.setItem('k', { state: { n: 1 }, version: 0 });
    await storage.setItem('k', { state: { n: 2 }, version: 0 });
    expect(notices).toHaveLength(1);
    broken = false;
    await storage.setItem('k', { state: { n: 3 }, version: 0 });
    expect(await storage.getItem('k')).toEqual({ state: { n: 3 }, version: 0 });
    broken = true;
    await storage.setItem('k', { state: { n: 4 }, version: 0 });
    expect(notices).toHaveLength(2);
    setSaveFailureNotice(null);
  });
});

describe('coalescing storage', () => {
  it('makes a flush wait for a write the timer already started', async () => {
    vi.useFakeTimers();
    try {
      let release: () => void = () => undefined;
      const written: string[] = [];
      const base = {
        getItem: async () => null,
        removeItem: async () => undefined,
        setItem: (_key: string, text: string) =>
          new Promise<void>((resolve) => {
            release = () => {
              written.push(text);
              resolve();
            };
          }),
      };
      const storage = createCoalescingStorage<{ n: number }>({ base, delayMs: 400, unchanged: () => false });
      storage.setItem('k', { state: { n: 1 }, version: 0 });
      await vi.advanceTimersByTimeAsync(400);
      let flushed = false;
      const flush = storage.flush().then(() => (flushed = true));
      await vi.advanceTimersByTimeAsync(0);
      expect(flushed).toBe(false);
      release();
      await flush;
      expect(written).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('bindPersistence', () => {
  it('takes only the persisted fields from storage: a stored member named like an action leaves the action alone', async () => {
    const { create } = await import('zustand');
    const { bindPersistence } = await import('./bindPersistence');
    const store = create<{ count: number; label: string; bump(): void }>()((set) => ({ count: 0, label: 'initial', bump: () => set((s) => ({ count: s.count + 1 })) }));
    const stored = { state: { count: 5, bump: 'not a function', label: 'from storage' }, version: 0 };
    bindPersistence(store, { key: 'k', storage: { getItem: () => stored as never, setItem: () => undefined, removeItem: () => undefined }, partialize: (s) => ({ count: s.count }), keepStoredValueOnFailure: false });
    expect(store.getState()).toMatchObject({ count: 5, label: 'initial' });
    store.getState().bump();
    expect(store.getState().count).toBe(6);
  });
});

describe('write reports', () => {
  it('give each write its first change, the time it was due on the page clock, and come only once the write is done', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      let clock = 0;
      const now = () => clock;
      const base = { getItem: async () => null, removeItem: async () => undefined, setItem: async () => undefined };
      const storage = createCoalescingStorage<{ n: number }>({ base, delayMs: 400, maxWaitMs: 1000, unchanged: (a, b) => a.n === b.n, now });
      const reports: Array<{ n: number; firstChangeAt: number; dueAt: number }> = [];
      storage.onWritten((r) => reports.push({ n: r.state.n, firstChangeAt: r.firstChangeAt, dueAt: r.dueAt }));
      // A key every 250 ms: only the cap writes while typing goes on.
      for (let n = 1; n <= 8; n += 1) {
        storage.setItem('k', { state: { n }, version: 0 });
        clock += 250;
        await vi.advanceTimersByTimeAsync(250);
      }
      expect(reports).toEqual([
        { n: 4, firstChangeAt: 0, dueAt: 1000 },
        { n: 8, firstChangeAt: 1000, dueAt: 2000 },
      ]);
      storage.setItem('k', { state: { n: 9 }, version: 0 });
      clock += 10;
      await storage.flush();
      await Promise.resolve();
      expect(reports.at(-1)).toEqual({ n: 9, firstChangeAt: 2000, dueAt: 2010 });
    } finally {
      vi.useRealTimers();
    }
  });
});
