import { describe, expect, it } from 'vitest';
import type { UpstreamInput } from '../../canvas-model/nodeInputs';
import type { NodeReference } from '../../canvas-model/nodeReferences';
import {
  activeLabelIndex,
  composerInputLabel,
  filterComposerCandidates,
  filterReferenceCandidates,
  parseComposerContent,
  richMentionQuery,
  splitByLabels,
  textAreaMention,
} from './mentionText';

describe('parseComposerContent', () => {
  it.each([
    ['', []],
    ['plain', [{ type: 'text', value: 'plain' }]],
    [
      'match @[node:a1] \nin @[node:b-2]',
      [
        { type: 'text', value: 'match ' },
        { type: 'reference', nodeId: 'a1' },
        { type: 'text', value: ' \nin ' },
        { type: 'reference', nodeId: 'b-2' },
      ],
    ],
    [
      '@[node:x]@[node:y]',
      [
        { type: 'reference', nodeId: 'x' },
        { type: 'reference', nodeId: 'y' },
      ],
    ],
    // The id runs to the first "]"; an empty id is literal text.
    ['@[node:a]b]', [{ type: 'reference', nodeId: 'a' }, { type: 'text', value: 'b]' }]],
    ['@[node:] @[nod:x]', [{ type: 'text', value: '@[node:] @[nod:x]' }]],
  ])('%j', (text, segments) => {
    expect(parseComposerContent(text)).toEqual(segments);
  });
});

describe('splitByLabels', () => {
  const labels = activeLabelIndex([
    { id: '1', nodeId: '1', kind: 'image', label: 'Image 1', title: 'a', active: true },
    { id: '10', nodeId: '10', kind: 'image', label: 'Image 10', title: 'b', active: true },
    { id: 't', nodeId: 't', kind: 'text', label: 'Text (1)', title: 'c', active: true },
    { id: 'off', nodeId: 'off', kind: 'text', label: 'Text 9', title: 'd', active: false },
  ]).labels;

  it('orders labels longest first and leaves out inactive references', () => {
    expect(labels).toEqual(['Image 10', 'Text (1)', 'Image 1']);
  });

  it.each([
    ['', []],
    ['Image 10', [{ type: 'reference', label: 'Image 10' }]],
    ['Image 1 and Image 10', [{ type: 'reference', label: 'Image 1' }, { type: 'text', value: ' and ' }, { type: 'reference', label: 'Image 10' }]],
    ['Image 100', [{ type: 'reference', label: 'Image 10' }, { type: 'text', value: '0' }]],
    ['see Text (1)', [{ type: 'text', value: 'see ' }, { type: 'reference', label: 'Text (1)' }]],
    ['Text 9', [{ type: 'text', value: 'Text 9' }]],
  ])('%j', (text, segments) => {
    expect(splitByLabels(text, labels)).toEqual(segments);
  });

  it('gives the whole text without labels', () => {
    expect(splitByLabels('Image 1', [])).toEqual([{ type: 'text', value: 'Image 1' }]);
    expect(splitByLabels('', [])).toEqual([]);
  });
});

describe('mention triggers', () => {
  it.each([
    ['a@', ''],
    ['a@im', 'im'],
    ['x @Image', 'Image'],
    ['@', ''],
    ['@a b', null],
    ['@a@', ''],
    ['mail\uFEFF@q', 'q'],
    ['no at', null],
  ])('rich editors: %j → %j', (before, query) => {
    expect(richMentionQuery(before)).toBe(query);
  });

  it.each([
    ['a@', 2, null],
    ['@', 1, { start: 0, query: '' }],
    ['hi @Im', 6, { start: 3, query: 'Im' }],
    ['hi\n@x tail', 5, { start: 3, query: 'x' }],
    ['hi @x tail', 10, null],
    ['@@', 2, null],
  ])('text area: %j at %i', (value, caret, result) => {
    expect(textAreaMention(value, caret)).toEqual(result);
  });
});

describe('candidate filter', () => {
  const inputs: UpstreamInput[] = [
    { nodeId: 'i1', type: 'image', title: 'Sunset' },
    { nodeId: 't1', type: 'text', title: 'Brief', text: 'Watercolour STYLE' },
    { nodeId: 'i2', type: 'image', title: 'Portrait' },
    { nodeId: 'g1', type: 'group', title: 'Moodboard', text: 'style', children: [] },
  ];

  it('numbers composer labels per type', () => {
    expect(inputs.map((i) => composerInputLabel(i, inputs))).toEqual(['图片1', '文本1', '图片2', '组1']);
    expect(composerInputLabel({ nodeId: 'gone', type: 'video', title: '' }, inputs)).toBe('视频1');
  });

  it.each([
    ['', ['i1', 't1', 'i2', 'g1']],
    ['  ', ['i1', 't1', 'i2', 'g1']],
    ['图片2', ['i2']],
    [' style ', ['t1']],
    ['mood', ['g1']],
    ['nothing', []],
  ])('composer %j', (q, ids) => {
    expect(filterComposerCandidates(inputs, q).map((i) => i.nodeId)).toEqual(ids);
  });

  const refs: NodeReference[] = [
    { id: 'a', nodeId: 'a', kind: 'image', label: 'Image 1', title: 'Sunset', active: true },
    { id: 'b', nodeId: 'b', kind: 'video', label: 'Reference videos 1', title: 'Clip', active: true },
    { id: 'c', nodeId: 'c', kind: 'text', label: 'Text 1', title: 'Brief', text: 'Noir', active: true },
    { id: 'd', nodeId: 'd', kind: 'image', label: 'Image 2', title: 'Hidden', active: false },
  ];
  it.each([
    ['', ['a', 'b', 'c']],
    ['video', ['b']],
    ['noir', ['c']],
    ['image', ['a']],
    ['hidden', []],
  ])('references %j', (q, ids) => {
    expect(filterReferenceCandidates(refs, q).map((r) => r.id)).toEqual(ids);
  });
});
