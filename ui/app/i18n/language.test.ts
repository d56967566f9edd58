// Lookup rules and the stored language. Every test starts the catalogue afresh, as a page
// start does, over an in-memory stand-in for localStorage.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Catalogue = typeof import('./index');

class MemoryStorage {
  private readonly items = new Map<string, string>();
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  clear(): void {
    this.items.clear();
  }
}

let storage: MemoryStorage;

async function startPage(): Promise<Catalogue> {
  vi.resetModules();
  return import('./index');
}

beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal('localStorage', storage);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('stored language', () => {
  it.each([
    [undefined, 'zh-CN'],
    [null, 'zh-CN'],
    ['', 'zh-CN'],
    ['en-US', 'en-US'],
    ['zh-CN', 'zh-CN'],
    ['fr', 'zh-CN'],
    ['EN-US', 'zh-CN'],
  ])('resolves %j to %s', async (stored, expected) => {
    const { resolveStoredLanguage } = await startPage();
    expect(resolveStoredLanguage(stored)).toBe(expected);
  });

  it('starts in Chinese without a stored value, and in English after switching', async () => {
    const first = await startPage();
    expect(first.resolvedLanguage()).toBe('zh-CN');
    expect(first.t('common.save')).toBe('保存');

    first.setLanguage('en-US');
    expect(storage.getItem('endless-board:locale')).toBe('en-US');
    expect(first.resolvedLanguage()).toBe('en-US');
    expect(first.t('common.save')).toBe('Save');

    const next = await startPage();
    expect(next.resolvedLanguage()).toBe('en-US');
    expect(next.t('meta.title')).toBe('Velmora Canvas');
  });

  it('starts in Chinese when the stored value is unsupported or storage throws', async () => {
    storage.setItem('endless-board:locale', 'fr');
    expect((await startPage()).t('common.cancel')).toBe('取消');

    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('blocked');
      },
    });
    expect((await startPage()).resolvedLanguage()).toBe('zh-CN');
  });

  it('still switches for the session when the choice cannot be stored', async () => {
    const catalogue = await startPage();
    storage.setItem = () => {
      throw new Error('quota');
    };
    catalogue.setLanguage('en-US');
    expect(catalogue.t('common.cancel')).toBe('Cancel');
  });
});

describe('lookup', () => {
  it('keeps a text looked up outside a view in the language of that moment', async () => {
    const catalogue = await startPage();
    catalogue.setLanguage('en-US');
    const toast = catalogue.t('common.addedToAssets');
    catalogue.setLanguage('zh-CN');
    expect(toast).toBe('Added to My Assets');
    expect(catalogue.t('common.addedToAssets')).toBe('已加入我的资产');
  });

  it('fills home.projectStats in the wording of each language', async () => {
    const catalogue = await startPage();
    const values = { nodes: 3, date: '2024-05-01' };
    expect(catalogue.t('home.projectStats', values)).toBe('3 个元素 · 更新于 2024-05-01');
    catalogue.setLanguage('en-US');
    expect(catalogue.t('home.projectStats', values)).toBe('3 elements · Updated 2024-05-01');
  });

  it.each([
    ['an unknown key yields the key', 'canvas.noSuchKey', undefined, 'canvas.noSuchKey'],
    ['a placeholder without value stays', 'common.created', {}, 'Created: {{date}}'],
    ['an inserted value is not escaped', 'common.created', { date: '<b>x</b>' }, 'Created: <b>x</b>'],
    ['count is an ordinary value', 'canvas.node.nodeCount', { count: 1 }, '1 nodes'],
    [
      'a value is not read as a nested lookup',
      'apiErrors.geminiRejected',
      { reason: '$t(common.save) {{status}}' },
      'Gemini rejected the request: $t(common.save) {{status}}',
    ],
  ])('%s', async (_name, key, values, expected) => {
    const catalogue = await startPage();
    catalogue.setLanguage('en-US');
    expect(catalogue.t(key, values)).toBe(expected);
  });

  it('falls back to Chinese for a key the English tree lacks', async () => {
    const { createCatalogue } = await startPage();
    const probe = createCatalogue(
      {
        'zh-CN': { translation: { probe: { onlyZh: '仅中文', both: '中文' } } },
        'en-US': { translation: { probe: { both: 'English' } } },
      },
      'en-US',
    );
    expect(probe.t('probe.both')).toBe('English');
    expect(probe.t('probe.onlyZh')).toBe('仅中文');
    expect(probe.t('probe.neither')).toBe('probe.neither');
  });
});
