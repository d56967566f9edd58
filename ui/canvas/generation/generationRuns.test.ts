import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { i18n, t } from '../../app/i18n';
import { harness, images, node, png, readyConfig, settle, texts } from './runTestKit';

describe('image runs', () => {
  const language = i18n.language;
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
  });
  afterEach(async () => {
    await i18n.changeLanguage(language);
  });

  it('count 4 from a config node, slots 2 and 4 failing: one node 96 right, two errors, the partial toast, success', async () => {
    const h = harness([node('cfg', 'config', 100, 50, { count: 4 })]);
    const run = h.runs.generateFromNode('cfg', 'image', 'a lighthouse at dusk');
    await settle();
    const [target] = h.added(['cfg']);
    expect(target).toMatchObject({ type: 'image', title: 'a lighthouse at dusk', position: { x: 100 + 340 + 96, y: 50 }, width: 340, height: 240 });
    expect(images(target).map((i) => i.status)).toEqual(['loading', 'loading', 'loading', 'loading']);
    expect(target.metadata).toMatchObject({ status: 'loading', generationType: 'generation', count: 4, prompt: 'a lighthouse at dusk' });
    expect(h.state.connections).toEqual([expect.objectContaining({ fromNodeId: 'cfg', toNodeId: target.id })]);
    expect(h.get('cfg')?.metadata.status).toBe('loading');
    expect(h.state.running).toEqual(['cfg']);
    expect(h.imageCalls).toHaveLength(4);
    expect(h.imageCalls.every((c) => c.config.count === '1' && c.references.length === 0)).toBe(true);

    // The third slot answers first and becomes the primary, fitted within 340 × 240.
    h.imageCalls[2].answer.resolve(png(400, 800));
    await settle();
    let now = h.get(target.id)!;
    expect(now.metadata.primaryImageId).toBe(images(now)[2].id);
    expect({ w: now.width, h: now.height }).toEqual({ w: 120, h: 240 });
    expect(now.position).toEqual({ x: target.position.x + 110, y: target.position.y });
    expect(h.get('cfg')?.metadata.status).toBe('success');

    h.imageCalls[1].answer.reject(new Error('quota exhausted'));
    h.imageCalls[0].answer.resolve(png(64, 64));
    h.imageCalls[3].answer.reject(new Error('server busy'));
    await run;
    now = h.get(target.id)!;
    expect(images(now).map((i) => [i.status, i.errorDetails])).toEqual([
      ['success', undefined],
      ['error', 'quota exhausted'],
      ['success', undefined],
      ['error', 'server busy'],
    ]);
    expect(images(now)[0]).toMatchObject({ storageKey: expect.stringMatching(/^image:/), content: expect.stringMatching(/^blob:/), naturalWidth: 64, bytes: expect.any(Number), mimeType: 'image/png' });
    expect(now.metadata.status).toBe('success');
    expect(h.get('cfg')?.metadata.status).toBe('success');
    expect(h.toasts).toEqual([{ kind: 'error', text: 'Some images failed to generate' }]);
    expect(h.state.running).toEqual([]);
    expect(h.runs.runs.size).toBe(0);
  });

  it('all slots failing: the first failure is shown and the target reads "All images failed to generate"', async () => {
    const h = harness([node('cfg', 'config', 0, 0, { count: 2 })]);
    const run = h.runs.generateFromNode('cfg', 'image', 'p');
    await settle();
    h.imageCalls[1].answer.reject(new Error('second'));
    await settle();
    h.imageCalls[0].answer.reject(new Error('first'));
    await run;
    const [target] = h.added(['cfg']);
    expect(target.metadata).toMatchObject({ status: 'error', errorDetails: 'All images failed to generate' });
    expect(h.get('cfg')?.metadata).toMatchObject({ status: 'error', errorDetails: 'Generation failed' });
    expect(h.toasts).toEqual([{ kind: 'error', text: 'second' }]);
  });

  it('an empty image node fills itself and makes no connection', async () => {
    const h = harness([node('img', 'image', 10, 20, { content: '', errorDetails: 'old failure' })]);
    const run = h.runs.generateFromNode('img', 'image', 'cat');
    await settle();
    h.imageCalls[0].answer.resolve(png(340, 170));
    await run;
    expect(h.state.nodes).toHaveLength(1);
    expect(h.state.connections).toEqual([]);
    expect(h.get('img')?.metadata).toMatchObject({ status: 'success', prompt: 'cat', storageKey: expect.stringMatching(/^image:/) });
    expect(h.get('img')?.metadata.errorDetails).toBeUndefined();
  });

  it('an image node with content is edited: its image first, an upstream copy of it not sent twice', async () => {
    const own = node('img', 'image', 0, 0, { content: 'blob:own', storageKey: 'image:own' });
    const up = node('up', 'image', -500, 0, { content: 'blob:up', storageKey: 'image:up' });
    const h = harness([own, up, { ...own, id: 'alias' }], [
      { id: 'c1', fromNodeId: 'up', toNodeId: 'img' },
    ]);
    // An upstream entry with the node's own id: the position of the first, the data of the later.
    h.clients.inlineReferenceImages = async (inputs) => ({
      ...inputs,
      referenceImages: [...inputs.referenceImages.map((i) => ({ ...i, dataUrl: `data:${i.id}` })), { id: 'img', name: 'img.png', type: 'image/png', dataUrl: 'data:again', storageKey: 'image:own' }],
    });
    const run = h.runs.generateFromNode('img', 'image', 'make it blue');
    await settle();
    expect(h.imageCalls[0].references.map((r) => [r.id, r.dataUrl])).toEqual([
      ['img', 'data:again'],
      ['up', 'data:up'],
    ]);
    h.imageCalls[0].answer.resolve(png(10, 10));
    await run;
    expect(h.get('img')?.metadata.status).toBe('success');
    const [target] = h.added(['img', 'up', 'alias']);
    expect(target.metadata).toMatchObject({ generationType: 'edit', references: ['image:own', 'image:up'] });
  });
});

describe('what a run may overwrite', () => {
  it('a node moved during the run keeps its place; the source moved meanwhile keeps its place too', async () => {
    const h = harness([node('cfg', 'config', 0, 0), node('other', 'text', 0, 600, { content: 'x' })]);
    const run = h.runs.generateFromNode('cfg', 'image', 'p');
    await settle();
    h.host.setNodes((prev) => prev.map((n) => (n.id === 'other' ? { ...n, position: { x: 900, y: 900 } } : n.id === 'cfg' ? { ...n, position: { x: 5, y: 5 } } : n)));
    h.imageCalls[0].answer.resolve(png(64, 64));
    await run;
    expect(h.get('other')?.position).toEqual({ x: 900, y: 900 });
    expect(h.get('cfg')?.position).toEqual({ x: 5, y: 5 });
    expect(h.get('cfg')?.metadata.status).toBe('success');
  });

  it('a target deleted during its run is not brought back', async () => {
    const h = harness([node('cfg', 'config', 0, 0, { count: 2 })]);
    const run = h.runs.generateFromNode('cfg', 'image', 'p');
    await settle();
    const [target] = h.added(['cfg']);
    h.host.setNodes((prev) => prev.filter((n) => n.id !== target.id));
    h.imageCalls[0].answer.resolve(png(64, 64));
    h.imageCalls[1].answer.reject(new Error('late failure'));
    await run;
    expect(h.state.nodes.map((n) => n.id)).toEqual(['cfg']);
  });

  it('two runs from two config nodes at once write only their own nodes', async () => {
    const h = harness([node('a', 'config', 0, 0), node('b', 'config', 0, 800)]);
    const ra = h.runs.generateFromNode('a', 'image', 'first');
    const rb = h.runs.generateFromNode('b', 'image', 'second');
    await settle();
    h.imageCalls[1].answer.resolve(png(20, 20));
    h.imageCalls[0].answer.reject(new Error('a failed'));
    await Promise.all([ra, rb]);
    const targets = h.added(['a', 'b']);
    expect(targets.map((n) => [n.metadata.prompt, n.metadata.status])).toEqual([
      ['first', 'error'],
      ['second', 'success'],
    ]);
  });
});

describe('stopping and superseding', () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
  });

  it('stop leaves the loading target idle, its loading items cancelled, finished ones kept, and no toast', async () => {
    const h = harness([node('cfg', 'config', 0, 0, { count: 3 })]);
    const run = h.runs.generateFromNode('cfg', 'image', 'p');
    await settle();
    h.imageCalls[0].answer.resolve(png(30, 30));
    await settle();
    h.runs.stopNodeRuns('cfg');
    expect(h.imageCalls.every((c) => c.signal?.aborted)).toBe(true);
    await run;
    const [target] = h.added(['cfg']);
    // The config node already showed a finished image; the still-loading target goes idle.
    expect(h.get('cfg')?.metadata.status).toBe('success');
    expect(h.get(target.id)?.metadata.status).toBe('idle');
    expect(images(h.get(target.id)).map((i) => [i.status, i.errorDetails])).toEqual([
      ['success', undefined],
      ['error', 'Request canceled'],
      ['error', 'Request canceled'],
    ]);
    expect(h.toasts).toEqual([]);
    expect(h.state.running).toEqual([]);
  });

  it('a stop made after a language switch stays silent (the signal, not the text, decides)', async () => {
    const h = harness([node('t', 'text', 0, 0)]);
    const run = h.runs.generateFromNode('t', 'text', 'write');
    await settle();
    await i18n.changeLanguage('zh-CN');
    h.textCalls[0].answer.reject(new Error('Request canceled'));
    h.runs.stopNodeRuns('t');
    await run;
    expect(h.toasts).toEqual([]);
    expect(h.get('t')?.metadata.status).toBe('idle');
    // The item keeps the stop's own text, not the client's failure wording.
    expect(texts(h.get('t')).map((i) => [i.status, i.errorDetails])).toEqual([['error', '请求已取消']]);
    await i18n.changeLanguage('en-US');
  });

  it('the confirmation stops only when accepted', async () => {
    const h = harness([node('cfg', 'config', 0, 0)]);
    const run = h.runs.generateFromNode('cfg', 'image', 'p');
    await settle();
    h.runs.confirmStopNodeRuns('cfg');
    expect(h.confirms[0].title).toBe('Stop generation?');
    expect(h.imageCalls[0].signal?.aborted).toBe(false);
    h.confirms[0].onOk();
    await run;
    expect(h.imageCalls[0].signal?.aborted).toBe(true);
  });

  it('starting a running config node again resets the first run’s target as a stop would, and the first run writes nothing after', async () => {
    const h = harness([node('cfg', 'config', 0, 0, { count: 2 })]);
    const first = h.runs.generateFromNode('cfg', 'image', 'first');
    await settle();
    const [oldTarget] = h.added(['cfg']);
    const second = h.runs.generateFromNode('cfg', 'image', 'second');
    await settle();
    expect(h.imageCalls.slice(0, 2).every((c) => c.signal?.aborted)).toBe(true);
    expect(h.get(oldTarget.id)?.metadata.status).toBe('idle');
    expect(images(h.get(oldTarget.id)).map((i) => i.errorDetails)).toEqual(['Request canceled', 'Request canceled']);
    await first;
    const newTarget = h.added(['cfg', oldTarget.id])[0];
    expect(newTarget.metadata.status).toBe('loading');
    expect(h.get('cfg')?.metadata.status).toBe('loading');
    expect(h.state.running).toEqual(['cfg']);
    h.imageCalls[2].answer.resolve(png(64, 64));
    h.imageCalls[3].answer.resolve(png(64, 64));
    await second;
    expect(h.get(newTarget.id)?.metadata.status).toBe('success');
    expect(h.get(oldTarget.id)?.metadata.status).toBe('idle');
    expect(h.toasts).toEqual([]);
  });
});

describe('text runs', () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
  });

  it('streams every delta into the node and its primary alternative', async () => {
    const h = harness([node('t', 'text', 0, 0)]);
    const run = h.runs.generateFromNode('t', 'text', 'a haiku');
    await settle();
    const seen: string[] = [];
    for (const soFar of ['Old', 'Old pond', 'Old pond, a frog']) {
      h.textCalls[0].onDelta(soFar);
      seen.push(String(h.get('t')?.metadata.content));
    }
    expect(seen).toEqual(['Old', 'Old pond', 'Old pond, a frog']);
    expect(h.get('t')?.metadata.status).toBe('loading');
    h.textCalls[0].answer.resolve('');
    await run;
    expect(h.get('t')?.metadata).toMatchObject({ status: 'success', content: 'Old pond, a frog', textCount: 1, fontSize: 14 });
  });

  it('three alternatives with one failing keep two; with one success the batch collapses', async () => {
    const h = harness([node('cfg', 'config', 0, 0)]);
    h.host.setNodes((prev) => prev.map((n) => ({ ...n, metadata: { ...n.metadata, textCount: 3 } })));
    let run = h.runs.generateFromNode('cfg', 'text', 'slogan');
    await settle();
    h.textCalls[0].answer.reject(new Error('bad gateway'));
    h.textCalls[1].answer.resolve('Two');
    h.textCalls[2].answer.resolve('Three');
    await run;
    let [target] = h.added(['cfg']);
    expect(texts(target).map((i) => i.content)).toEqual(['Two', 'Three']);
    expect(target.metadata).toMatchObject({ content: 'Two', primaryTextId: texts(target)[0].id, status: 'success' });
    expect(h.toasts).toEqual([{ kind: 'error', text: 'Some text alternatives failed to generate' }]);
    expect(h.state.collapsed).toEqual([]);

    h.toasts.length = 0;
    run = h.runs.generateFromNode('cfg', 'text', 'again');
    await settle();
    h.textCalls[3].answer.resolve('Only');
    h.textCalls[4].answer.reject(new Error('x'));
    h.textCalls[5].answer.reject(new Error('y'));
    await run;
    [target] = h.added(['cfg', target.id]);
    expect(texts(target).map((i) => i.content)).toEqual(['Only']);
    expect(h.state.collapsed).toEqual([target.id]);
  });

  it('a text node with content is revised into a new node and is not marked loading', async () => {
    const h = harness([node('t', 'text', 0, 0, { content: 'Hello wrld' })]);
    const run = h.runs.generateFromNode('t', 'text', 'fix spelling');
    await settle();
    expect(h.get('t')?.metadata.status).toBe('idle');
    const [target] = h.added(['t']);
    expect(target.metadata.prompt).toBe('Revise the text according to the instructions.\n\nOriginal:\nHello wrld\n\nInstructions:\nfix spelling');
    h.textCalls[0].answer.resolve('Hello world');
    await run;
    expect(h.get(target.id)?.metadata.content).toBe('Hello world');
    expect(h.get('t')?.metadata.content).toBe('Hello wrld');
  });

  it.each(['text', 'audio'] as const)('an empty prompt in %s mode does nothing', async (mode) => {
    const h = harness([node('cfg', 'config', 0, 0)]);
    await h.runs.generateFromNode('cfg', mode, '   ');
    expect(h.state.nodes).toHaveLength(1);
    expect(h.get('cfg')?.metadata.status).toBe('idle');
    expect(h.state.running).toEqual([]);
  });
});

describe('video and speech runs', () => {
  it('a MiniMax H3 run in first-last mode with three images fails at once with the rule on the node', async () => {
    const imgs = ['a', 'b', 'c'].map((id, i) => node(id, 'image', -400, i * 300, { content: `blob:${id}`, storageKey: `image:${id}` }));
    const h = harness(
      [...imgs, node('v', 'video', 0, 0, { model: 'default::minimax_h3', videoReferenceMode: 'first-last' })],
      imgs.map((n) => ({ id: n.id, fromNodeId: n.id, toNodeId: 'v' })),
    );
    await h.runs.generateFromNode('v', 'video', 'pan');
    expect(h.videoCalls).toHaveLength(0);
    expect(h.get('v')?.metadata).toMatchObject({ status: 'error', errorDetails: 'MiniMax H3 首帧/首尾帧模式需要 1 张或 2 张图片。' });
    expect(h.toasts.map((x) => x.text)).toEqual(['MiniMax H3 首帧/首尾帧模式需要 1 张或 2 张图片。']);
  });

  it('a Seedance first-last run sends first and last frames, stores the video and keeps references by key', async () => {
    const imgs = ['a', 'b'].map((id, i) => node(id, 'image', -400, i * 300, { content: `blob:${id}`, storageKey: `image:${id}` }));
    const h = harness(
      [...imgs, node('cfg', 'config', 0, 0, { model: 'default::seedance-2.0', videoReferenceMode: 'first-last', generationMode: 'video', size: '16:9' })],
      imgs.map((n) => ({ id: n.id, fromNodeId: n.id, toNodeId: 'cfg' })),
    );
    const run = h.runs.generateFromNode('cfg', 'video', 'sunrise');
    await settle();
    const [call] = h.videoCalls;
    expect([call.options.firstImage?.id, call.options.lastImage?.id]).toEqual(['a', 'b']);
    const [target] = h.added(['a', 'b', 'cfg']);
    expect(target).toMatchObject({ type: 'video', title: 'sunrise', position: { x: 340 + 96, y: 0 } });
    expect(target.metadata).toMatchObject({ status: 'loading', seconds: '10', vquality: '720', references: ['image:a', 'image:b'], videoReferenceMode: 'first-last' });
    call.answer.resolve({ blob: new Blob(['v']) });
    await run;
    expect(h.get(target.id)).toMatchObject({ width: 420, height: 236.25, metadata: { status: 'success', storageKey: 'video:v1', mimeType: 'video/mp4', durationMs: 1000 } });
  });

  it('a failing video request marks the new node and the source with its message', async () => {
    const h = harness([node('cfg', 'config', 0, 0, { generationMode: 'video' })]);
    const run = h.runs.generateFromNode('cfg', 'video', 'storm');
    await settle();
    h.videoCalls[0].answer.reject(new Error('task failed: content rejected'));
    await run;
    const [target] = h.added(['cfg']);
    expect(target.metadata).toMatchObject({ status: 'error', errorDetails: 'task failed: content rejected' });
    expect(h.get('cfg')?.metadata).toMatchObject({ status: 'error', errorDetails: 'task failed: content rejected' });
    expect(h.toasts.map((x) => x.text)).toEqual(['task failed: content rejected']);
  });

  it('a speech run makes an audio node with the run’s settings', async () => {
    const h = harness([node('t', 'text', 0, 0, { content: '' })], [], readyConfig({ audioFormat: 'wav', audioVoice: 'nova' }));
    await h.runs.generateFromNode('t', 'audio', 'Hello there');
    const [target] = h.added(['t']);
    expect(target).toMatchObject({ type: 'audio', width: 340, height: 120, position: { x: 436, y: 60 } });
    expect(target.metadata).toMatchObject({ status: 'success', audioFormat: 'wav', audioVoice: 'nova', storageKey: 'audio:a1', mimeType: 'audio/wav', prompt: 'Hello there' });
    expect(h.get('t')?.metadata.status).toBe('success');
  });
});

describe('retries and editor runs', () => {
  beforeEach(async () => {
    await i18n.changeLanguage('en-US');
  });

  it('retrying an edit whose reference blob is gone reports it and keeps the image', async () => {
    const h = harness([node('img', 'image', 0, 0, { content: 'blob:x', generationType: 'edit', references: ['image:gone'], prompt: 'p', model: 'default::gpt-image-2' })]);
    await h.runs.retryNodeGeneration(h.get('img')!);
    expect(h.toasts).toEqual([{ kind: 'error', text: 'The reference image is missing, so retry cannot continue' }]);
    expect(h.get('img')?.metadata).toMatchObject({ status: 'success', content: 'blob:x' });
    expect(h.imageCalls).toHaveLength(0);
  });

  it('retrying one failed batch item replaces only that item', async () => {
    const items = [
      { id: 'one', status: 'success', content: 'blob:1', naturalWidth: 64, naturalHeight: 64, bytes: 1, mimeType: 'image/png' },
      { id: 'two', status: 'error', content: '', errorDetails: 'boom', naturalWidth: 0, naturalHeight: 0, bytes: 0, mimeType: '' },
    ];
    const h = harness([node('img', 'image', 0, 0, { content: 'blob:1', images: items, primaryImageId: 'one', prompt: 'p', generationType: 'generation', model: 'default::gpt-image-2', count: 2, references: [] })]);
    const run = h.runs.retryBatchImage(h.get('img')!, 'two');
    await settle();
    expect(images(h.get('img'))[1].status).toBe('loading');
    h.imageCalls[0].answer.resolve(png(32, 32));
    await run;
    const now = h.get('img')!;
    expect(images(now).map((i) => [i.id, i.status])).toEqual([
      ['one', 'success'],
      ['two', 'success'],
    ]);
    expect(now.metadata).toMatchObject({ content: 'blob:1', primaryImageId: 'one', status: 'success', count: 2 });
  });

  it('the retry button of a failed config node starts it again instead of turning it into an image', async () => {
    const h = harness([node('cfg', 'config', 0, 0, { status: 'error', errorDetails: 'x', generationMode: 'image', composerContent: 'a kite' })]);
    const run = h.runs.retryNodeFromView(h.get('cfg')!);
    await settle();
    expect(h.get('cfg')?.type).toBe('config');
    expect(h.imageCalls[0].prompt).toBe('a kite');
    h.imageCalls[0].answer.resolve(png(8, 8));
    await run;
    expect(h.get('cfg')?.metadata.status).toBe('success');
  });

  it('a retry without a prompt warns and does nothing', async () => {
    const h = harness([node('img', 'image', 0, 0, { content: '' })]);
    await h.runs.retryNodeGeneration(h.get('img')!);
    expect(h.toasts).toEqual([{ kind: 'warning', text: 'No prompt found for retry' }]);
  });

  it('a mask edit makes a new node beside the image and sends the mask', async () => {
    const h = harness([node('img', 'image', 0, 0, { content: 'blob:src', storageKey: 'image:src' }, { width: 300, height: 200 })]);
    const run = h.runs.maskEditToNewNode(h.get('img')!, { prompt: ' add a hat ', maskDataUrl: 'data:image/png;base64,MASK' });
    await settle();
    const [target] = h.added(['img']);
    expect(target).toMatchObject({ title: 'add a hat', position: { x: 396, y: 0 }, width: 300, height: 200 });
    expect(h.state.selected).toEqual([target.id]);
    const [call] = h.imageCalls;
    expect(call.prompt).toBe('Only modify the transparent masked area and keep everything else unchanged. add a hat');
    expect(call.mask).toEqual({ id: 'img-mask', name: 'mask.png', type: 'image/png', dataUrl: 'data:image/png;base64,MASK' });
    expect(call.references.map((r) => r.id)).toEqual(['img']);
    call.answer.resolve(png(600, 600));
    await run;
    expect(h.get(target.id)).toMatchObject({ width: 200, height: 200, metadata: { status: 'success', generationType: 'edit', references: ['image:src'] } });
  });

  it('a plug-in type that writes back generates into itself and closes its panel', async () => {
    const { registerNodeTypes, unregisterNodeTypes } = await import('../../canvas-model/nodeRegistry');
    registerNodeTypes([{ type: 'stamp', title: 'Stamp', defaultSize: { width: 200, height: 200 }, defaultMetadata: {}, useBuiltinPanel: { mode: 'image', writeBackToSelf: true, promptPrefix: 'Stamp: ' } }], 'test-plugin');
    try {
      const h = harness([node('s', 'stamp', 0, 0)]);
      h.state.panel = 's';
      const run = h.runs.generateFromNode('s', 'image', ' rose ');
      await settle();
      expect(h.imageCalls[0]).toMatchObject({ prompt: 'Stamp: rose', config: expect.objectContaining({ count: '1' }) });
      h.imageCalls[0].answer.resolve(png(8, 8));
      await run;
      expect(h.state.nodes).toHaveLength(1);
      expect(h.get('s')?.metadata).toMatchObject({ status: 'success', prompt: 'rose', storageKey: expect.stringMatching(/^image:/) });
      expect(h.state.panel).toBeNull();
    } finally {
      unregisterNodeTypes('test-plugin');
    }
  });

  it('an unready configuration opens the settings dialog and changes nothing', async () => {
    const h = harness([node('cfg', 'config', 0, 0)], [], { ...readyConfig(), channels: [{ ...readyConfig().channels[0], apiKeys: [] }] });
    await h.runs.generateFromNode('cfg', 'image', 'p');
    expect(h.host.openConfigDialog).toHaveBeenCalled();
    expect(h.state.nodes).toHaveLength(1);
    expect(h.get('cfg')?.metadata.status).toBe('idle');
  });
});

// Texts the runs show are catalogue keys; the tests above read them in English.
it('uses catalogue texts for its toasts', async () => {
  await i18n.changeLanguage('zh-CN');
  expect(t('canvas.projectPage.partialFailed')).toBe('部分图片生成失败');
});
