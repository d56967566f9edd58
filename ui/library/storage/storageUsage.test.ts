import { describe, expect, it } from 'vitest';

import { createDatabaseOpener } from '../../canvas-model/db/openSchemaDatabase';
import { endlessBoardDbName, endlessBoardStores, openEndlessBoardDb } from '../../canvas-model/db/endlessBoardDb';
import { estimateStorage, formatStorageBytes, measureDatabase, quotaPercent, recordBytes, storeLabel, utf8Length } from './storageUsage';

const cycle: Record<string, unknown> = { name: 'loop' };
cycle.self = cycle;
const bigBuffer = new ArrayBuffer(64);

describe('storage figures', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 ** 2 - 1, '1024.0 KB'],
    [5.25 * 1024 ** 2, '5.3 MB'],
    [3 * 1024 ** 3, '3.00 GB'],
  ])('formatStorageBytes(%d) = %s', (n, text) => {
    expect(formatStorageBytes(n)).toBe(text);
  });

  it.each<[string, unknown, number]>([
    ['a Chinese text', '你好', 6],
    ['a record of one number', { a: 1 }, 7],
    ['an emoji (a surrogate pair)', '😀', 4],
    ['a lone surrogate, written as U+FFFD', '\ud800x', 4],
    ['a blob', new Blob(['hello']), 5],
    ['a byte buffer', new ArrayBuffer(12), 12],
    ['a view on part of a buffer', new Uint16Array(bigBuffer, 8, 4), 8],
    ['a blob inside a record counts as its JSON', { b: new Blob(['x'.repeat(100)]) }, 8],
    ['a cycle', cycle, 0],
    ['a BigInt', 10n, 0],
    ['undefined', undefined, 0],
    ['null', null, 4],
  ])('recordBytes of %s', (_name, value, bytes) => {
    expect(recordBytes(value)).toBe(bytes);
  });

  it('counts UTF-8 as an encoder would', () => {
    for (const text of ['', 'plain', 'ümlaut', 'Velmora画布', '𝄞 clef', 'mixed \u07ff\u0800\uffff', '\udc00 stray low']) {
      expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
    }
  });

  it.each<[number | null, number | null, number | null]>([
    [50, 200, 25],
    [300, 200, 100],
    [null, 200, null],
    [10, null, null],
    [10, 0, null],
  ])('quotaPercent(%s, %s) = %s', (usage, quota, percent) => {
    expect(quotaPercent(usage, quota)).toBe(percent);
  });

  it('labels known stores and shows others by name', () => {
    const t = (key: string) => `<${key}>`;
    expect(storeLabel('image_files', t)).toBe('<config.localStorage.stores.images>');
    expect(storeLabel('mystery', t)).toBe('mystery');
  });
});

describe('measuring the main database', () => {
  // Runs first: nothing in this file has opened the database yet.
  it('leaves a fresh profile with every store', async () => {
    expect((await indexedDB.databases()).map((d) => d.name)).not.toContain(endlessBoardDbName);
    const report = await estimateStorage();
    expect(report.usage).toBeNull(); // no navigator.storage here, as on the app's own scheme
    expect(report.quota).toBeNull();
    expect(report.contentBytes).toBe(0);
    const [main] = report.databases;
    expect(main.stores.map((s) => s.name).sort()).toEqual(Object.values(endlessBoardStores).sort());
    expect(main.stores.every((s) => s.records === 0 && s.bytes === 0)).toBe(true);

    const names = await new Promise<string[]>((resolve, reject) => {
      const request = indexedDB.open(endlessBoardDbName);
      request.onsuccess = () => {
        const list = [...request.result.objectStoreNames];
        request.result.close();
        resolve(list);
      };
      request.onerror = () => reject(request.error);
    });
    expect(names.sort()).toEqual(Object.values(endlessBoardStores).sort());
  });

  it('sums blob sizes and record texts, largest store first, and survives a record with a cycle', async () => {
    const db = await openEndlessBoardDb();
    await db.put(endlessBoardStores.imageFiles, new Blob([new Uint8Array(3000)], { type: 'image/png' }), 'image:a');
    await db.put(endlessBoardStores.imageFiles, new Blob([new Uint8Array(1200)], { type: 'image/png' }), 'image:b');
    await db.put(endlessBoardStores.mediaFiles, new Blob([new Uint8Array(500)]), 'video:c');
    await db.put(endlessBoardStores.appState, '你好', 'greeting');
    await db.put(endlessBoardStores.appState, cycle, 'loop');

    const main = await measureDatabase();
    expect(main.name).toBe(endlessBoardDbName);
    expect(main.version).toBe(db.version);
    expect(main.stores.slice(0, 3)).toEqual([
      { name: 'image_files', records: 2, bytes: 4200 },
      { name: 'media_files', records: 1, bytes: 500 },
      { name: 'app_state', records: 2, bytes: 6 },
    ]);
    expect(main.stores.find((s) => s.name === 'prompt_cache')).toEqual({ name: 'prompt_cache', records: 0, bytes: 0 });
    expect(main.bytes).toBe(4706);
    // The shared connection is still usable afterwards.
    expect(await (await openEndlessBoardDb()).count(endlessBoardStores.imageFiles)).toBe(2);
  });

  it('reports a store the label table does not know, and a database without stores', async () => {
    const other = createDatabaseOpener('measure-other', ['mystery']);
    await (await other()).put('mystery', { a: 1 }, 'k');
    expect((await measureDatabase(other)).stores).toEqual([{ name: 'mystery', records: 1, bytes: 7 }]);

    const bare = createDatabaseOpener('measure-bare', []);
    const report = await measureDatabase(bare);
    expect(report).toEqual({ name: 'measure-bare', version: 1, bytes: 0, stores: [] });
  });
});
