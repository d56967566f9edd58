import { describe, expect, it } from 'vitest';

import type { CanvasNode, NodeMetadata } from '../canvas-model/types';
import { sameConnectionPathProps, sameNodeViewProps } from './viewProps';

const handlers = {};
const node = (type: string, metadata: NodeMetadata = {}, box: Partial<CanvasNode> = {}): CanvasNode => ({
  id: 'a',
  type,
  title: 'A',
  position: { x: 0, y: 0 },
  width: 340,
  height: 240,
  metadata,
  ...box,
});
const view = (data: CanvasNode, extra: Record<string, unknown> = {}) => ({ data, showPanel: false, isSelected: false, handlers, ...extra });

describe('whether a node view can skip a render', () => {
  const position = { x: 0, y: 0 };
  it.each([
    ['the same node', node('text'), (n: CanvasNode) => n, {}, true],
    ['a prompt given to a text node', node('text', { content: 'hi' }), (n: CanvasNode) => ({ ...n, metadata: { ...n.metadata, prompt: 'p' } }), {}, true],
    ['the composer text of an image node changed', node('image', { composerContent: 'a' }), (n: CanvasNode) => ({ ...n, metadata: { composerContent: 'b' } }), {}, true],
    ['a config node prompt changed, still there', node('config', { prompt: 'a' }), (n: CanvasNode) => ({ ...n, metadata: { prompt: 'ab' } }), {}, true],
    ['a config node prompt given (its body shows that there is one)', node('config'), (n: CanvasNode) => ({ ...n, metadata: { prompt: 'a' } }), {}, false],
    ['a prompt given while its panel is shown', node('text'), (n: CanvasNode) => ({ ...n, metadata: { prompt: 'p' } }), { showPanel: true }, false],
    ['a prompt given to a plug-in node (its view may show it)', node('probe.card'), (n: CanvasNode) => ({ ...n, metadata: { prompt: 'p' } }), {}, false],
    ['the content changed', node('text', { content: 'a' }), (n: CanvasNode) => ({ ...n, metadata: { content: 'b' } }), {}, false],
    ['another metadata field changed', node('image'), (n: CanvasNode) => ({ ...n, metadata: { status: 'loading', prompt: 'p' } }), {}, false],
    ['moved', node('text', {}, { position }), (n: CanvasNode) => ({ ...n, position: { x: 1, y: 0 }, metadata: { prompt: 'p' } }), {}, false],
    ['renamed', node('text'), (n: CanvasNode) => ({ ...n, title: 'B', metadata: { prompt: 'p' } }), {}, false],
  ])('%s: %s', (_, before, change, extra, same) => {
    expect(sameNodeViewProps(view(before, extra), view(change(before), extra))).toBe(same);
  });

  it('renders for any other prop that changed, the node itself unchanged', () => {
    const n = node('text');
    expect(sameNodeViewProps(view(n), view(n, { isSelected: true }))).toBe(false);
    expect(sameNodeViewProps(view(n), view(n, { handlers: {} }))).toBe(false);
    expect(sameNodeViewProps(view(n), view(n, { scale: 1 }))).toBe(false);
  });
});

describe('whether a connection path can skip a render', () => {
  const connection = { id: 'c', fromNodeId: 'a', toNodeId: 'b' };
  const colors = {};
  const path = (from: CanvasNode, to: CanvasNode, active = false) => ({ connection, from, to, active, colors, handlers });
  const a = node('text');
  const b = node('image', {}, { id: 'b', position: { x: 600, y: 0 } });
  it.each([
    ['an end whose content changed', path(a, b), path({ ...a, metadata: { content: 'x' } }, b), true],
    ['an end moved to where it was (a new position object)', path(a, b), path(a, { ...b, position: { x: 600, y: 0 } }), true],
    ['an end moved', path(a, b), path({ ...a, position: { x: 5, y: 0 } }, b), false],
    ['an end resized', path(a, b), path(a, { ...b, height: 100 }), false],
    ['made active', path(a, b), path(a, b, true), false],
  ])('%s', (_, before, after, same) => {
    expect(sameConnectionPathProps(before, after)).toBe(same);
  });
});
