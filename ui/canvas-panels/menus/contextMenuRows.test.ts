import { describe, expect, it } from 'vitest';

import { contextMenuRows, type ContextMenuOffer } from './contextMenuRows';

const names = (o: ContextMenuOffer) => contextMenuRows(o).map((r) => (r.kind === 'capture' ? r.frame : r.kind));
const all = { hasCapture: true, hasDuplicate: true };

describe('the context menu rows', () => {
  it.each<[string, ContextMenuOffer, string[]]>([
    ['a connection', { type: 'connection', canCaptureVideoFrame: false, ...all }, ['delete']],
    ['a connection, even when told it could capture', { type: 'connection', canCaptureVideoFrame: true, ...all }, ['delete']],
    ['an image node', { type: 'node', canCaptureVideoFrame: false, ...all }, ['duplicate', 'delete']],
    ['a video node with content', { type: 'node', canCaptureVideoFrame: true, ...all }, ['first', 'last', 'current', 'separator', 'duplicate', 'delete']],
    ['a video node, no capture action yet', { type: 'node', canCaptureVideoFrame: true, hasCapture: false, hasDuplicate: true }, ['duplicate', 'delete']],
    ['a node, no duplicate action', { type: 'node', canCaptureVideoFrame: false, hasCapture: true, hasDuplicate: false }, ['delete']],
  ])('%s', (_name, offer, expected) => {
    expect(names(offer)).toEqual(expected);
  });
});
