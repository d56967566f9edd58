import { describe, expect, it } from 'vitest';

import { t } from '../app/i18n';
import {
  collectNodeReferences,
  getInputNodes,
  isReferenceable,
  numberedReferenceLabel,
  referenceSourceNodes,
  resourceKindOf,
} from './nodeReferences';
import { registerNodeTypes } from './nodeRegistry';
import type { CanvasConnection, CanvasNode, NodeMetadata } from './types';

const n = (id: string, type: string, metadata: NodeMetadata = {}): CanvasNode => ({
  id,
  type,
  title: '',
  position: { x: 0, y: 0 },
  width: 1,
  height: 1,
  metadata,
});
const c = (from: string, to: string, i = 0): CanvasConnection => ({ id: `c${from}${to}${i}`, fromNodeId: from, toNodeId: to });

describe('resource kinds', () => {
  registerNodeTypes(
    [{ type: 'note', title: 'Note', defaultSize: { width: 1, height: 1 }, defaultMetadata: {}, resource: (node) => (node.metadata.body ? { kind: 'text', text: String(node.metadata.body) } : undefined) }],
    'notes',
  );

  it.each([
    ['a text node with only a prompt', n('t', 'text', { prompt: 'p' }), 'text'],
    ['an image with content', n('i', 'image', { content: 'blob:1' }), 'image'],
    ['an image with empty content', n('i', 'image', { content: '' }), undefined],
    ['a config node', n('c', 'config', { content: 'x' }), undefined],
    ['a plug-in node with a resource', n('p', 'note', { body: 'b' }), 'text'],
    ['a plug-in node without one', n('p', 'note'), undefined],
  ])('%s', (_label, node, kind) => {
    expect(resourceKindOf(node)).toBe(kind);
  });

  it('does not reference a group whose members have no content', () => {
    const group = n('g', 'group');
    const member = n('m', 'image', { groupId: 'g', content: '' });
    expect(isReferenceable(group, [group, member])).toBe(false);
    const filled = n('m2', 'image', { groupId: 'g', content: 'blob:2' });
    expect(isReferenceable(group, [group, member, filled])).toBe(true);
  });
});

describe('collectNodeReferences', () => {
  const labels = (node: CanvasNode, nodes: CanvasNode[], connections: CanvasConnection[]) =>
    collectNodeReferences(node, nodes, connections).map((r) => [r.nodeId, r.label]);

  it('lists the config node’s other inputs for a node that feeds it', () => {
    const up = n('up', 'image', { content: 'blob:up' });
    const a = n('a', 'image', { content: 'blob:a' });
    const b = n('b', 'text', { content: 'hello' });
    const cfg = n('cfg', 'config');
    const nodes = [up, a, b, cfg];
    const connections = [c('up', 'a'), c('a', 'cfg'), c('b', 'cfg')];
    expect(getInputNodes('a', nodes, connections).map((x) => x.id)).toEqual(['b']);
    expect(labels(a, nodes, connections)).toEqual([['b', numberedReferenceLabel('text', 0)]]);
  });

  it('lists a lone image with content as its own Image 1', () => {
    const a = n('a', 'image', { content: 'blob:a' });
    expect(labels(a, [a], [])).toEqual([['a', t('imageReferences.label', { index: 1 })]]);
  });

  it('gives one reference for two connections from the same image, and expands groups', () => {
    const img = n('img', 'image', { content: 'blob:i', groupId: 'g' });
    const group = n('g', 'group');
    const target = n('x', 'text');
    const nodes = [img, group, target];
    const connections = [c('img', 'x', 0), c('img', 'x', 1), c('g', 'x')];
    expect(referenceSourceNodes('x', nodes, connections).map((s) => s.id)).toEqual(['img']);
  });

  it('numbers per kind: image, text, image give Image 1, Text 1, Image 2', () => {
    const i1 = n('i1', 'image', { content: 'blob:1' });
    const t1 = n('t1', 'text', { content: 'words' });
    const i2 = n('i2', 'image', { content: 'blob:2' });
    const v1 = n('v1', 'video', { content: 'blob:v' });
    const cfg = n('cfg', 'config');
    const nodes = [i1, t1, i2, v1, cfg];
    const connections = [c('i1', 'cfg'), c('t1', 'cfg'), c('i2', 'cfg'), c('v1', 'cfg')];
    const refs = collectNodeReferences(cfg, nodes, connections);
    expect(refs.map((r) => r.label)).toEqual([
      t('imageReferences.label', { index: 1 }),
      t('canvas.composer.resources.text', { index: 1 }),
      t('imageReferences.label', { index: 2 }),
      `${t('canvas.configNode.videoReferences')} 1`,
    ]);
    expect(refs[1]).toMatchObject({ kind: 'text', text: 'words', title: refs[1].label, active: true });
    expect(refs[0].previewUrl).toBe('blob:1');
  });
});
