import { describe, expect, it } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import type { CanvasNode } from '../../canvas-model/types';
import { imageFromTextNodes, reversePromptNodes } from './derive';
import { readStoredFrame } from './videoFrames';

const image: CanvasNode = { id: 'img', type: 'image', title: 'Pic', position: { x: 100, y: 200 }, width: 400, height: 300, metadata: { content: 'blob:x', storageKey: 'image:x' } };
const centre = (n: CanvasNode) => ({ x: n.position.x + n.width / 2, y: n.position.y + n.height / 2 });

describe('reverse prompt', () => {
  it('puts a preset text and a text-mode config right of the picture, both connected into the config', () => {
    const made = reversePromptNodes(image, { ...defaultAiConfig(), textModel: 'ch::writer' })!;
    const [text, cfg] = made.nodes;
    expect(text.position.x).toBe(100 + 400 + 96);
    expect(centre(text).y).toBe(350);
    expect(cfg.position.x).toBe(text.position.x + text.width + 96);
    expect(centre(cfg).y).toBe(350);
    expect(text.metadata).toMatchObject({ status: 'success', fontSize: 14 });
    expect(text.metadata.content).toBe(text.metadata.prompt);
    expect(String(text.metadata.content).split('\n')).toHaveLength(6);
    expect(cfg.metadata).toMatchObject({ generationMode: 'text', model: 'ch::writer', count: 1 });
    // Both tokens name the real node ids, so the composer resolves them.
    expect(cfg.metadata.composerContent).toContain(`@[node:${image.id}]`);
    expect(cfg.metadata.composerContent).toContain(`@[node:${text.id}]`);
    expect(made.connections.map((c) => [c.fromNodeId, c.toNodeId])).toEqual([
      [image.id, cfg.id],
      [text.id, cfg.id],
    ]);
    for (const id of [text.id, cfg.id, ...made.connections.map((c) => c.id)]) expect(id).toHaveLength(21);
    expect(made.focusId).toBe(cfg.id);
  });

  it.each([
    [{ textModel: '', model: 'ch::m' }, 'ch::m'],
    [{ textModel: '', model: '' }, defaultAiConfig().textModel],
  ])('falls back through the configuration %o to %s', (over, want) => {
    expect(reversePromptNodes(image, { ...defaultAiConfig(), ...over })!.nodes[1].metadata.model).toBe(want);
  });

  it('refuses an empty image node and other kinds', () => {
    expect(reversePromptNodes({ ...image, metadata: { content: '' } }, defaultAiConfig())).toBeUndefined();
    expect(reversePromptNodes({ ...image, type: 'video' }, defaultAiConfig())).toBeUndefined();
  });
});

describe('image from a text node', () => {
  const textNode: CanvasNode = {
    id: 'txt',
    type: 'text',
    title: 'T',
    position: { x: 0, y: 0 },
    width: 300,
    height: 200,
    metadata: { content: '  a red fox  ', primaryTextId: 'a', texts: [{ id: 'a', content: '  a red fox  ' }], status: 'idle' },
  };

  it('makes a config node from the settings, fed by the text, and settles the text on its trimmed words', () => {
    const made = imageFromTextNodes(textNode, { ...defaultAiConfig(), imageModel: 'ch::img', size: '16:9', canvasImageCount: '40' } as never)!;
    const [cfg] = made.nodes;
    expect(cfg.metadata).toMatchObject({ prompt: '', model: 'ch::img', size: '16:9', count: 15 });
    expect(cfg.position.x).toBe(300 + 96);
    expect(centre(cfg).y).toBe(100);
    expect(made.connections.map((c) => [c.fromNodeId, c.toNodeId])).toEqual([['txt', cfg.id]]);
    expect(made.source.metadata).toMatchObject({ content: 'a red fox', prompt: 'a red fox', status: 'success', texts: [{ id: 'a', content: 'a red fox' }] });
  });

  it.each([
    [{ content: '   ', prompt: ' from prompt ' }, 'from prompt'],
    [{ content: '', prompt: '  ' }, undefined],
  ])('with %o it uses %s', (metadata, want) => {
    const made = imageFromTextNodes({ ...textNode, metadata }, defaultAiConfig());
    expect(made?.source.metadata.prompt).toBe(want);
  });
});

describe('reading a video frame', () => {
  const video: CanvasNode = { id: 'v', type: 'video', title: 'V', position: { x: 0, y: 0 }, width: 420, height: 236, metadata: { content: 'blob:v' } };
  const png = new Blob(['x'], { type: 'image/png' });
  const deps = (player: { currentTime: number } | null, seen: unknown[]) => ({
    findPlayer: () => player as HTMLVideoElement | null,
    readVideoFrame: async (...args: unknown[]) => (seen.push(args), png),
    uploadImage: async (blob: Blob) => ({ url: 'blob:f', storageKey: 'image:f', width: 160, height: 90, bytes: blob.size, mimeType: 'image/png' }),
  });

  it('reads at the player time and stores the frame', async () => {
    const seen: unknown[] = [];
    await expect(readStoredFrame(video, 'current', deps({ currentTime: 2.5 }, seen))).resolves.toMatchObject({ storageKey: 'image:f' });
    expect(seen).toEqual([['blob:v', 'current', 2.5]]);
  });

  it.each([
    ['no node', undefined, { currentTime: 0 }],
    ['an empty video', { ...video, metadata: { content: '' } }, { currentTime: 0 }],
    ['an image node', { ...video, type: 'image' }, { currentTime: 0 }],
    ['a player not on the canvas', video, null],
  ])('refuses %s before reading anything', async (_what, node, player) => {
    const seen: unknown[] = [];
    await expect(readStoredFrame(node as CanvasNode | undefined, 'first', deps(player, seen))).rejects.toThrow();
    expect(seen).toEqual([]);
  });
});
