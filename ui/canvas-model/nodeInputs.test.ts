import { describe, expect, it } from 'vitest';

import { t } from '../app/i18n';
import {
  collectNodeInputs,
  countInputKinds,
  findUpstreamConfigNode,
  historyHeading,
  inlineReferenceImages,
  listUpstreamInputs,
  loadStoredReferences,
  referenceKeysOf,
  requestHeading,
  type NodeInputs,
} from './nodeInputs';
import type { CanvasConnection, CanvasNode, NodeMetadata } from './types';

const n = (id: string, type: string, metadata: NodeMetadata = {}, title = id): CanvasNode => ({
  id,
  type,
  title,
  position: { x: 0, y: 0 },
  width: 340,
  height: 240,
  metadata,
});
const c = (from: string, to: string): CanvasConnection => ({ id: `${from}->${to}`, fromNodeId: from, toNodeId: to });

const img = (id: string, extra: NodeMetadata = {}) => n(id, 'image', { content: `blob:velmora://localhost/${id}`, storageKey: `image:${id}`, mimeType: 'image/webp', ...extra });
const txt = (id: string, content: string) => n(id, 'text', { content });
const cfg = (id: string, composerContent?: string) => n(id, 'config', composerContent === undefined ? {} : { composerContent });

const img1 = () => t('imageReferences.label', { index: 1 });
const text1 = () => t('canvas.composer.resources.text', { index: 1 });
const text2 = () => t('canvas.composer.resources.text', { index: 2 });

interface Case {
  name: string;
  nodes: CanvasNode[];
  connections: CanvasConnection[];
  run: string;
  prompt: string;
  expect: (r: NodeInputs) => void;
}

const cases: Case[] = [
  {
    name: 'an image mention then a text mention: Image 1, 【Text 1】, then the block; one image sent',
    nodes: [img('i'), txt('t', 'a red fox'), cfg('k', 'x')],
    connections: [c('i', 'k'), c('t', 'k')],
    run: 'k',
    prompt: 'Paint @[node:i] as @[node:t] says',
    expect: (r) => {
      expect(r.prompt).toBe(`Paint ${img1()} as 【${text1()}】 says\n\n【${text1()}】\na red fox`);
      expect(r.referenceImages.map((i) => i.id)).toEqual(['i']);
      expect(r).toMatchObject({ imageCount: 1, textCount: 1, videoCount: 0, audioCount: 0 });
    },
  },
  {
    name: 'the same node mentioned twice keeps its label and is sent once',
    nodes: [img('i'), cfg('k', 'x')],
    connections: [c('i', 'k')],
    run: 'k',
    prompt: '@[node:i] and again @[node:i]',
    expect: (r) => {
      expect(r.prompt).toBe(`${img1()} and again ${img1()}`);
      expect(r.referenceImages).toHaveLength(1);
    },
  },
  {
    name: 'a group mention gives its members joined by 、, each counted once',
    nodes: [n('g', 'group'), img('i', { groupId: 'g' }), txt('t', 'note'), cfg('k', 'x')],
    connections: [c('g', 'k')],
    run: 'k',
    prompt: 'Use @[node:g]',
    expect: (r) => {
      expect(r.prompt).toBe(`Use ${img1()}`);
      expect(r.imageCount).toBe(1);
    },
  },
  {
    name: 'a group with an image and a text member: both labels, the text as a block',
    nodes: [n('g', 'group'), img('i', { groupId: 'g' }), { ...txt('t', 'note'), metadata: { content: 'note', groupId: 'g' } }, cfg('k', 'x')],
    connections: [c('g', 'k')],
    run: 'k',
    prompt: 'Use @[node:g] and @[node:g]',
    expect: (r) => {
      expect(r.prompt).toBe(`Use ${img1()}、【${text1()}】 and ${img1()}、【${text1()}】\n\n【${text1()}】\nnote`);
      expect(r).toMatchObject({ imageCount: 1, textCount: 1 });
    },
  },
  {
    name: 'a composer text without tokens is sent unchanged, inputs left out',
    nodes: [img('i'), txt('t', 'context'), cfg('k', 'x')],
    connections: [c('i', 'k'), c('t', 'k')],
    run: 'k',
    prompt: '  just this  ',
    expect: (r) => {
      expect(r.prompt).toBe('  just this  ');
      expect(r).toMatchObject({ referenceImages: [], imageCount: 0, textCount: 0 });
    },
  },
  {
    name: 'a token naming a node that is not an input disappears',
    nodes: [img('i'), img('stray'), cfg('k', 'x')],
    connections: [c('i', 'k')],
    run: 'k',
    prompt: 'A @[node:stray]B @[node:i]',
    expect: (r) => {
      expect(r.prompt).toBe(`A B ${img1()}`);
      expect(r.referenceImages.map((i) => i.id)).toEqual(['i']);
    },
  },
  {
    name: 'a text node feeding an image node: the fixed headings around its text',
    nodes: [txt('t', 'once upon a time'), img('i')],
    connections: [c('t', 'i')],
    run: 'i',
    prompt: 'make it darker',
    expect: (r) => {
      expect(r.prompt).toBe(`${historyHeading}\nonce upon a time\n\n${requestHeading}\nmake it darker`);
      expect(r.textCount).toBe(1);
    },
  },
  {
    name: 'two upstream texts are joined with one empty line',
    nodes: [txt('a', 'first'), txt('b', 'second'), n('v', 'video')],
    connections: [c('a', 'v'), c('b', 'v')],
    run: 'v',
    prompt: 'go',
    expect: (r) => expect(r.prompt).toBe(`${historyHeading}\nfirst\n\nsecond\n\n${requestHeading}\ngo`),
  },
  {
    name: 'a node feeding a config node takes the config node’s other inputs',
    nodes: [img('mine'), img('other'), txt('own', 'not me'), cfg('k')],
    connections: [c('own', 'mine'), c('mine', 'k'), c('other', 'k')],
    run: 'mine',
    prompt: 'p',
    expect: (r) => {
      expect(r.referenceImages.map((i) => i.id)).toEqual(['other']);
      expect(r.textCount).toBe(0);
      expect(r.prompt).toBe('p');
    },
  },
  {
    name: 'a config node without composer text collects plainly, each node once',
    nodes: [n('g', 'group'), img('i', { groupId: 'g' }), cfg('k', '   ')],
    connections: [c('g', 'k'), c('i', 'k')],
    run: 'k',
    prompt: 'p',
    expect: (r) => {
      expect(r.referenceImages.map((i) => [i.id, i.name, i.type, i.storageKey])).toEqual([['i', 'i.png', 'image/webp', 'image:i']]);
    },
  },
  {
    name: 'video and audio inputs become media references with the node’s sizes',
    nodes: [
      n('v', 'video', { content: 'blob:v', storageKey: 'video:v', naturalWidth: 64, naturalHeight: 48, durationMs: 1000, bytes: 9 }, ''),
      n('a', 'audio', { content: 'blob:a', durationMs: 250 }, 'Voice'),
      n('target', 'video'),
    ],
    connections: [c('v', 'target'), c('a', 'target')],
    run: 'target',
    prompt: 'p',
    expect: (r) => {
      expect(r.referenceVideos).toEqual([{ id: 'v', name: 'v.mp4', type: 'video/mp4', url: 'blob:v', storageKey: 'video:v', bytes: 9, width: 64, height: 48, durationMs: 1000 }]);
      expect(r.referenceAudios).toEqual([{ id: 'a', name: 'Voice.mp3', type: 'audio/mpeg', url: 'blob:a', storageKey: undefined, durationMs: 250 }]);
      expect(r).toMatchObject({ videoCount: 1, audioCount: 1 });
    },
  },
];

describe('collecting what flows into a node', () => {
  it.each(cases)('$name', ({ nodes, connections, run, prompt, expect: check }) => {
    check(collectNodeInputs(run, nodes, connections, prompt));
  });

  it('labels follow the language current at the time of the run', async () => {
    const { i18n } = await import('../app/i18n');
    const before = i18n.language;
    const nodes = [txt('a', 'x'), txt('b', 'y'), cfg('k', 'x')];
    const connections = [c('a', 'k'), c('b', 'k')];
    try {
      for (const lng of ['en-US', 'zh-CN']) {
        await i18n.changeLanguage(lng);
        expect(collectNodeInputs('k', nodes, connections, '@[node:b] @[node:a]').prompt).toBe(`【${text1()}】 【${text2()}】\n\n【${text1()}】\ny\n\n【${text2()}】\nx`);
      }
      await i18n.changeLanguage('en-US');
      expect(text1()).toBe('Text 1');
    } finally {
      await i18n.changeLanguage(before);
    }
  });

  it('counts the kinds of a config node’s inputs with groups opened', () => {
    const nodes = [n('g', 'group'), img('i', { groupId: 'g' }), { ...txt('t', 'x'), metadata: { content: 'x', groupId: 'g' } }, img('j'), cfg('k')];
    const inputs = listUpstreamInputs('k', nodes, [c('g', 'k'), c('j', 'k'), c('i', 'k')]);
    expect(inputs.map((i) => i.type)).toEqual(['group', 'image', 'image']);
    expect(countInputKinds(inputs)).toEqual({ textCount: 1, imageCount: 2, videoCount: 0, audioCount: 0 });
  });
});

describe('references a run keeps and reloads', () => {
  it('keeps an image by its storage key, a remote URL as itself, and never inline data', async () => {
    const inputs = collectNodeInputs(
      'v',
      [img('stored'), n('inline', 'image', { content: 'data:image/png;base64,AAAA' }), n('remote', 'image', { content: 'https://cdn.example/x.png' }), n('v', 'video')],
      [c('stored', 'v'), c('inline', 'v'), c('remote', 'v')],
      'p',
    );
    const inlined = await inlineReferenceImages(inputs, { toDataUrl: async () => 'data:image/png;base64,BBBB' });
    expect(inlined.referenceImages.every((i) => i.dataUrl === 'data:image/png;base64,BBBB')).toBe(true);
    expect(referenceKeysOf(inlined)).toEqual(['image:stored', 'https://cdn.example/x.png']);
  });

  it('fails the inlining when one image cannot be read', async () => {
    const inputs = collectNodeInputs('v', [img('a'), n('v', 'video')], [c('a', 'v')], 'p');
    await expect(inlineReferenceImages(inputs, { toDataUrl: async () => Promise.reject(new Error('读取图片失败')) })).rejects.toThrow('读取图片失败');
  });

  it.each([
    { name: 'a generation needs none', meta: { generationType: 'generation', references: ['image:a'] }, found: {}, out: [] },
    { name: 'an edit without a list gives nothing', meta: { generationType: 'edit' }, found: {}, out: undefined },
    {
      name: 'stored keys resolve, URLs pass',
      meta: { generationType: 'edit', references: ['image:a', 'https://x/y.png'] },
      found: { 'image:a': 'blob:a' },
      out: [
        { id: '0', name: 'reference-0.png', type: 'image/png', dataUrl: 'blob:a', storageKey: 'image:a' },
        { id: '1', name: 'reference-1.png', type: 'image/png', dataUrl: 'https://x/y.png' },
      ],
    },
    { name: 'one missing blob gives nothing', meta: { generationType: 'edit', references: ['image:a', 'image:gone'] }, found: { 'image:a': 'blob:a' }, out: undefined },
  ])('loadStoredReferences: $name', async ({ meta, found, out }) => {
    const resolve = async (key: string, fallback: string) => (found as Record<string, string>)[key] ?? fallback;
    expect(await loadStoredReferences(meta, resolve)).toEqual(out);
  });
});

describe('finding the upstream config node', () => {
  it('walks breadth-first and ends on cycles', () => {
    const nodes = [n('a', 'image'), n('b', 'image'), n('c', 'image'), cfg('near'), cfg('far')];
    expect(findUpstreamConfigNode('a', nodes, [c('b', 'a'), c('c', 'b'), c('far', 'c'), c('near', 'a')])?.id).toBe('near');
    expect(findUpstreamConfigNode('a', nodes, [c('b', 'a'), c('c', 'b'), c('b', 'c'), c('a', 'b')])).toBeUndefined();
    expect(findUpstreamConfigNode('a', nodes, [c('b', 'a'), c('a', 'b'), c('far', 'b')])?.id).toBe('far');
  });
});
