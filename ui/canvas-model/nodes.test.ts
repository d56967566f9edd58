import { afterEach, describe, expect, it, vi } from 'vitest';

import { i18n, t } from '../app/i18n';
import { dataUrlToFile, estimateDataUrlBytes, formatBytes, formatDuration, readImageInfo } from './format';
import { base36Suffix, randomId } from './ids';
import { nodeKindSizes } from './nodeKinds';
import { registerNodeTypes } from './nodeRegistry';
import {
  buildGenerationRecord,
  buildReferencePrompt,
  createNode,
  getNodeDefaults,
  imageMetadataFromStored,
  mergeNodeMetadata,
  referenceRef,
  videoMetadataFromStored,
} from './nodes';

describe('ids', () => {
  it('makes 21-character URL-safe random ids and short base-36 suffixes', () => {
    const ids = new Set(Array.from({ length: 200 }, randomId));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9_-]{21}$/);
    expect(base36Suffix()).toMatch(/^[0-9a-z]{0,5}$/);
  });
});

describe('createNode and defaults', () => {
  it('centres a new node on the point and merges extra metadata over the defaults', () => {
    const n = createNode('text', { x: 500, y: 300 }, { content: 'hi', custom: 1 });
    expect(n.id).toMatch(/^text-\d{13}-[0-9a-z]{0,5}$/);
    expect(n.position).toEqual({ x: 330, y: 180 });
    expect(n.metadata).toEqual({ content: 'hi', status: 'idle', fontSize: 14, custom: 1 });
    expect(n.title).toBe(t('canvas.nodeTypes.text'));
  });

  it.each([
    ['image', 340, 240],
    ['video', 420, 236],
    ['audio', 340, 120],
    ['group', 760, 480],
    ['no-such-type', 340, 240],
  ])('%s defaults to %d × %d', (type, width, height) => {
    const d = getNodeDefaults(type);
    expect([d.width, d.height]).toEqual([width, height]);
  });

  it('gives unknown types the fallback title and empty metadata, registered ones their own', () => {
    expect(getNodeDefaults('nope')).toEqual({ width: 340, height: 240, title: t('canvas.node.node'), metadata: {} });
    registerNodeTypes([{ type: 'sticky', title: 'Sticky', defaultSize: { width: 200, height: 90 }, defaultMetadata: { colour: 'y' } }], 'p1');
    expect(getNodeDefaults('sticky')).toEqual({ width: 200, height: 90, title: 'Sticky', metadata: { colour: 'y' } });
  });

  it('hands out fresh default metadata each time', () => {
    getNodeDefaults('image').metadata.content = 'changed';
    expect(getNodeDefaults('image').metadata.content).toBe('');
  });
});

describe('mergeNodeMetadata', () => {
  const base = createNode('video', { x: 210, y: 118 });

  it('reshapes an empty video about its centre for a size patch', () => {
    const n = mergeNodeMetadata(base, { size: '9:16', keep: true });
    expect(n.height).toBe(236);
    expect(n.width).toBeCloseTo(132.75, 2);
    expect(n.position.x + n.width / 2).toBeCloseTo(210);
    expect(n.position.y + n.height / 2).toBeCloseTo(118);
    expect(n.metadata.keep).toBe(true);
  });

  it.each([
    ['an image with content', { ...createNode('image', { x: 0, y: 0 }), metadata: { content: 'blob:x', other: 1 } }],
    ['a text node', createNode('text', { x: 0, y: 0 })],
  ])('changes only the metadata of %s', (_label, n) => {
    const merged = mergeNodeMetadata(n, { size: '16:9' });
    expect([merged.width, merged.height, merged.position]).toEqual([n.width, n.height, n.position]);
    expect(merged.metadata).toEqual({ ...n.metadata, size: '16:9' });
  });

  it('uses the image box for an empty image node', () => {
    const n = mergeNodeMetadata(createNode('image', { x: 0, y: 0 }), { size: '1024x1024' });
    expect([n.width, n.height]).toEqual([240, nodeKindSizes.image.height]);
  });
});

describe('formatting', () => {
  it.each([
    [0, ''],
    [-5, ''],
    [Number.NaN, ''],
    [512, '512 B'],
    [1536, '1.5 KB'],
    [10240, '10 KB'],
    [12 * 1024 * 1024, '12 MB'],
    [5 * 1024 ** 4, '5120 GB'],
  ])('formatBytes(%d) = %j', (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it.each([
    ['data:image/png;base64,AAAA', 3],
    ['data:image/png;base64,AAA=', 2],
    ['data:image/png;base64,AA==', 1],
    ['no comma', 0],
    ['data:,', 0],
  ])('estimateDataUrlBytes(%s) = %d', (url, n) => {
    expect(estimateDataUrlBytes(url)).toBe(n);
  });

  it('writes durations with padded seconds', () => {
    expect(formatDuration(65_900)).toBe(t('common.durationMinutes', { minutes: 1, seconds: '05' }));
    expect(formatDuration(-10)).toBe(t('common.durationSeconds', { seconds: 0 }));
  });

  it.each([
    [{ dataUrl: 'data:image/jpeg;base64,AAEC' }, 'image/jpeg', 'reference.png', 3],
    [{ dataUrl: 'data:;base64,AAEC', type: 'image/webp', name: 'a.webp' }, 'image/webp', 'a.webp', 3],
    [{ dataUrl: 'data:image/gif;base64,' }, 'image/gif', 'reference.png', 0],
    [{ dataUrl: 'garbage' }, 'image/png', 'reference.png', 0],
  ])('dataUrlToFile(%j)', async (input, type, name, size) => {
    const file = dataUrlToFile(input);
    expect([file.type, file.name, file.size]).toEqual([type, name, size]);
  });
});

describe('readImageInfo', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('resolves with 1024 × 1024 after 3 s when the image never loads', async () => {
    vi.useFakeTimers();
    class SilentImage {
      naturalWidth = 0;
      naturalHeight = 0;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      src = '';
    }
    vi.stubGlobal('Image', SilentImage);
    let result: unknown;
    void readImageInfo('http://127.0.0.1:9/never.png').then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(2999);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toEqual({ width: 1024, height: 1024, mimeType: 'image/png' });
  });
});

describe('metadata and generation records', () => {
  it('builds media metadata with type defaults', () => {
    const stored = { url: 'blob:1', storageKey: 'video:k', width: 1280, height: 720, bytes: 9, mimeType: '' };
    expect(videoMetadataFromStored({ ...stored, durationMs: 1500 })).toMatchObject({ mimeType: 'video/mp4', durationMs: 1500, naturalWidth: 1280 });
    expect(imageMetadataFromStored({ ...stored, mimeType: 'image/png' })).toEqual({
      content: 'blob:1', storageKey: 'video:k', status: 'success', naturalWidth: 1280, naturalHeight: 720, bytes: 9, mimeType: 'image/png',
    });
  });

  it.each([
    [{ storageKey: 'image:a', url: 'https://x/a.png' }, 'image:a'],
    [{ url: 'https://x/a.png', dataUrl: 'blob:z' }, 'https://x/a.png'],
    [{ dataUrl: 'blob:z' }, 'blob:z'],
    [{ dataUrl: 'data:image/png;base64,AA' }, undefined],
  ])('referenceRef(%j) = %j', (ref, expected) => {
    expect(referenceRef(ref)).toBe(expected);
  });

  it('drops empty references and unset backgrounds from the record', () => {
    const record = buildGenerationRecord('edit', { model: 'm', size: '1:1', quality: 'high' }, 2, [
      { storageKey: 'image:a' },
      { dataUrl: 'data:image/png;base64,AA' },
    ]);
    expect(record).toEqual({ generationType: 'edit', model: 'm', size: '1:1', quality: 'high', count: 2, references: ['image:a'] });
    expect('background' in record).toBe(false);
  });

  it('prefixes reference labels only when there are references', async () => {
    // Texts as the catalogue gives them; existing catalogue entries win.
    i18n.addResourceBundle('en-US', 'translation', {
      imageReferences: {
        label: 'Image {{index}}',
        separator: ', ',
        promptPrefix: 'Reference image labels: {{labels}}. Use these labels to interpret image references in the prompt.',
      },
    }, true, false);
    await i18n.changeLanguage('en-US');
    expect(buildReferencePrompt('  a cat  ', [])).toBe('a cat');
    expect(buildReferencePrompt(' a cat ', [{}, {}])).toBe(
      'Reference image labels: Image 1, Image 2. Use these labels to interpret image references in the prompt.\n\na cat',
    );
    await i18n.changeLanguage('zh-CN');
  });
});
