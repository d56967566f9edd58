import { describe, expect, it, vi } from 'vitest';

import { i18n } from '../../app/i18n';
import { addPromptToAssets } from './addPromptToAssets';
import { checkSourceDraft, formatSourceTime, intervalLabelKey, sourceStatusBadge } from './sourceTabRules';
import type { PromptSource, SourcedPromptItem } from './types';

const draft = (fields: Partial<PromptSource>): PromptSource => ({ id: 'x', name: 'Mine', url: 'https://prompts.test/a.json', homepage: '', enabled: true, builtIn: true, ...fields });

describe('prompt-source tab rules', () => {
  it.each([
    ['2026-03-04T05:06:00', 'en-US', '03/04, 05:06 AM'],
    ['2026-11-24T17:45:00', 'zh-CN', '11/24 17:45'],
    ['not a date', 'en-US', '-'],
    ['', 'zh-CN', '-'],
  ])('formatSourceTime(%j, %s) = %j', (iso, language, text) => {
    expect(formatSourceTime(iso, language)).toBe(text);
  });

  it.each([
    [0, 'config.promptSources.intervals.disabled'],
    [30, 'config.promptSources.intervals.minutes30'],
    [60, 'config.promptSources.intervals.hour1'],
    [360, 'config.promptSources.intervals.hours6'],
    [1440, 'config.promptSources.intervals.hours24'],
    [45, 'config.promptSources.intervals.disabled'],
  ])('intervalLabelKey(%d)', (minutes, key) => {
    expect(intervalLabelKey(minutes)).toBe(key);
  });

  it.each<[string, Partial<PromptSource>, string]>([
    ['a blank name comes first, before a bad address', { name: '  ', url: 'ftp://x', homepage: 'nope' }, 'config.promptSources.editor.nameRequired'],
    ['an ftp address', { url: 'ftp://prompts.test/a.json', homepage: 'nope' }, 'config.promptSources.editor.invalidUrl'],
    ['a bare path', { url: '/prompts/a.json' }, 'config.promptSources.editor.invalidUrl'],
    ['a prefix that is no address', { url: 'https://' }, 'config.promptSources.editor.invalidUrl'],
    ['a homepage that is no address', { homepage: 'example.com' }, 'config.promptSources.editor.invalidHomepage'],
    ['a javascript homepage', { homepage: 'javascript:alert(1)' }, 'config.promptSources.editor.invalidHomepage'],
  ])('the editor refuses %s', (_name, fields, key) => {
    expect(checkSourceDraft(draft(fields))).toEqual({ error: key });
  });

  it('accepts a blank homepage and hands on trimmed fields as a user source', () => {
    expect(checkSourceDraft(draft({ name: ' Mine ', url: ' http://prompts.test/a.json ', homepage: '   ' }))).toEqual({
      source: { id: 'x', name: 'Mine', url: 'http://prompts.test/a.json', homepage: '', enabled: true, builtIn: false },
    });
  });

  it.each([
    ['no status', undefined, { labelKey: 'config.promptSources.unsynced', tone: 'default', tooltip: '' }],
    ['a success', { sourceId: 'x', count: 2, lastSuccessAt: '2026-01-01T00:00:00Z', lastError: '' }, { labelKey: 'config.promptSources.healthy', tone: 'success', tooltip: '' }],
    ['an error after a success', { sourceId: 'x', count: 2, lastSuccessAt: '2026-01-01T00:00:00Z', lastError: 'boom' }, { labelKey: 'config.promptSources.failed', tone: 'error', tooltip: 'boom' }],
  ])('status badge with %s', (_name, status, badge) => {
    expect(sourceStatusBadge(status)).toEqual(badge);
  });
});

describe('adding a prompt to My Assets', () => {
  it('stores a text asset tied to the prompt and says so', async () => {
    await i18n.changeLanguage('zh-CN');
    const addAsset = vi.fn(() => 'asset-1');
    const success = vi.fn();
    const item: SourcedPromptItem = {
      id: 'p1', title: 'Harbour', prompt: 'A quiet harbour', description: '', coverUrl: 'https://img.test/c.png', referenceImageUrls: [], tags: ['sea', 'dawn'],
      preview: '', createdAt: '', updatedAt: '', author: '', sourceUrl: '', sourceId: 's', category: 'Mine', githubUrl: 'https://prompts.test/home',
    };
    expect(addPromptToAssets(item, { success }, addAsset)).toBe('asset-1');
    expect(addAsset).toHaveBeenCalledWith({
      kind: 'text', title: 'Harbour', coverUrl: 'https://img.test/c.png', tags: ['sea', 'dawn'], source: 'Mine',
      data: { content: 'A quiet harbour' }, metadata: { source: 'prompt-library', promptId: 'p1', githubUrl: 'https://prompts.test/home' },
    });
    expect(success).toHaveBeenCalledWith('已加入我的资产');
  });
});
