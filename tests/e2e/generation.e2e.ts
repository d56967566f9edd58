// Generation runs in the real window against loopback AI services: image batches with failing
// slots, stop, reload during a run, streamed text, concurrent edits, deletion and video.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { solidPng } from '../server-kit/modules/ai-common';
import { OpenAiService } from '../server-kit/modules/openai';
import { VideoService } from '../server-kit/modules/video';
import { AppDriver } from './app';
import {
  createProject,
  dragBy,
  motionEnded,
  nextFrames,
  node,
  openCanvas,
  openTextEditor,
  pageState,
  pictureSettled,
  stillRect,
  storedNodes,
  typeText,
  useAccountChannel,
  waitForCanvas,
  withoutSidePanel,
  type PageNode as StoredNode,
} from './support/canvas';

type PageNode = StoredNode & { width: number; height: number };

const start = (app: AppDriver, id: string, mode: string, prompt: string) =>
  app.session.execute(`window.__velmoraE2E.canvasPage.current.generateNodeRef.current(arguments[0], arguments[1], arguments[2]); return true;`, [id, mode, prompt]);

const nodes = (app: AppDriver) => pageState<PageNode[]>(app, 'api.nodes');
const nodeById = async (app: AppDriver, id: string) => (await nodes(app)).find((n) => n.id === id);
const toasts = (app: AppDriver) => app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-message-notice')].map((e) => e.textContent);`);
const items = (n: PageNode | undefined) => (n?.metadata.images ?? []) as Array<{ status: string; errorDetails?: string; storageKey?: string }>;

async function newNodes(app: AppDriver, known: string[], count = 1): Promise<PageNode[]> {
  return app.session.waitFor(async () => {
    const list = (await nodes(app)).filter((n) => !known.includes(n.id));
    return list.length >= count ? list : undefined;
  }, { what: 'the run to add its node' }) as Promise<PageNode[]>;
}

async function waitForNode(app: AppDriver, id: string, test: (n: PageNode) => boolean, what: string, timeoutMs = 20000) {
  return app.session.waitFor(async () => {
    const n = await nodeById(app, id);
    return n && test(n) ? n : undefined;
  }, { what, timeoutMs }) as Promise<PageNode>;
}

describe('generation runs on the canvas', () => {
  let kit: Kit;
  let app: AppDriver;
  let gateway: string;
  const openai = new OpenAiService();
  const video = new VideoService();

  beforeAll(async () => {
    kit = await startKit({ origins: 2, modules: [openai, video] });
    app = await AppDriver.launch({ signedIn: { kit } });
    gateway = kit.url(app.account!.gatewayPath);
    await app.open('/canvas');
    await withoutSidePanel(app);
  });
  afterEach(async () => {
    // The reset forgets the account's tokens too: sign in afresh so the next test (and a reload)
    // starts from a session the kit knows.
    kit.reset();
    await app.session.evalAsync('await window.__velmoraE2E.sessionStore.getState().logout(); return null;');
    await app.signIn();
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  async function canvasWith(title: string, list: unknown[], connections: unknown[] = []) {
    const id = await createProject(app, { title, nodes: list, connections });
    await openCanvas(app, id);
    await useAccountChannel(app, gateway);
    return id;
  }

  it('count 4 with slots 2 and 4 failing: one node 96 right with four items, two errors, the toast, success', async () => {
    let served = 0;
    kit.route({
      method: 'POST',
      path: '/v1/images/generations',
      handler: () => {
        served += 1;
        if (served === 2 || served === 4) return { status: 500, json: { error: { message: `slot ${served} refused`, type: 'server_error' } } };
        return { json: { created: 1, data: [{ b64_json: solidPng(680, 340, [200, 40 * served, 90]).toString('base64') }] } };
      },
    });
    await canvasWith('batch', [node({ id: 'cfg', type: 'config', x: 100, y: 100, metadata: { status: 'idle', generationMode: 'image', count: 4 } })]);
    await start(app, 'cfg', 'image', 'four lighthouses');
    const [target] = await newNodes(app, ['cfg']);
    // 96 right of the config node and centred on it: placed 240 high, then re-centred at the
    // first picture's height, which may already have arrived when the node is first read.
    const cfg = (await nodeById(app, 'cfg'))!;
    expect(target.position.x).toBe(100 + 340 + 96);
    expect(target.position.y + target.height / 2).toBe(cfg.position.y + cfg.height / 2);
    const done = await waitForNode(app, target.id, (n) => n.metadata.status !== 'loading', 'the batch to finish');
    expect(items(done).map((i) => i.status).sort()).toEqual(['error', 'error', 'success', 'success']);
    expect(items(done).filter((i) => i.status === 'success').every((i) => i.storageKey?.startsWith('image:'))).toBe(true);
    expect(done.metadata.status).toBe('success');
    expect((await nodeById(app, 'cfg'))?.metadata.status).toBe('success');
    expect(await app.session.waitFor(async () => ((await toasts(app)).includes('部分图片生成失败') ? true : undefined), { what: 'the partial-failure toast' })).toBe(true);
    expect(kit.requests({ path: '/v1/images/generations' })).toHaveLength(4);
    // The primary took its aspect (680 × 340) within 340 × 240.
    expect({ w: done.width, h: done.height }).toEqual({ w: 340, h: 170 });
    // Spread the batch to look at its four cards; the window's snapshot lags its paint a little.
    await app.session.execute(`document.querySelector('[data-node-id="' + arguments[0] + '"] button[aria-label]:not([title])').click(); return true;`, [target.id]);
    // Spread, the items other than the primary stand as cards beside it.
    await app.session.waitFor(() => app.session.execute<boolean>(`return document.querySelectorAll('[data-batch-card]').length === 3 && [...document.querySelectorAll('[data-batch-card] img')].every((i) => i.complete);`), {
      what: 'the three other batch cards drawn',
    });
    await motionEnded(app, 'the batch to spread');
    await pictureSettled(app);
    await app.screenshot('generation-batch');
  });

  it('stop during a delayed run: node idle, items cancelled, no toast, and the server sees the connection close', async () => {
    kit.route({ method: 'POST', path: '/v1/images/generations', answer: { delayMs: 30000, json: { data: [] } } });
    await canvasWith('stop', [node({ id: 'cfg', type: 'config', x: 0, y: 0, metadata: { status: 'idle', generationMode: 'image', count: 2 } })]);
    await start(app, 'cfg', 'image', 'slow');
    const [target] = await newNodes(app, ['cfg']);
    await kit.waitForRequest({ path: '/v1/images/generations' }, { until: 'headers', count: 2 });
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.generation.stopNodeRuns('cfg'); return true;`);
    const closed = await kit.waitForRequest({ path: '/v1/images/generations' }, { until: 'closed', timeoutMs: 10000 });
    expect(closed.clientClosed).toBe(true);
    const stopped = await waitForNode(app, target.id, (n) => items(n).every((i) => i.status === 'error'), 'the items to be cancelled');
    expect(items(stopped).map((i) => i.errorDetails)).toEqual(['请求已取消', '请求已取消']);
    expect((await nodeById(app, 'cfg'))?.metadata.status).toBe('idle');
    expect(stopped.metadata.status).toBe('idle');
    // A toast would have been raised with the cancelled items: it shows once the page stands still.
    await motionEnded(app);
    expect(await toasts(app)).toEqual([]);
  });

  it('a reload during a run shows the interrupted text on the loading nodes', async () => {
    kit.route({ method: 'POST', path: '/v1/images/generations', answer: { delayMs: 30000, json: { data: [] } } });
    const id = await canvasWith('reload', [node({ id: 'cfg', type: 'config', x: 0, y: 0, metadata: { status: 'idle', generationMode: 'image' } })]);
    await start(app, 'cfg', 'image', 'never arrives');
    const [target] = await newNodes(app, ['cfg']);
    await app.session.waitFor(async () => ((await storedNodes(app, id)).some((n) => n.id === target.id && n.metadata.status === 'loading') ? true : undefined), {
      what: 'the loading state to reach the project store',
    });
    // The store writes to IndexedDB 400 ms after its last change.
    // Written before the reload: the page's own flush settles once IndexedDB has committed.
    await app.session.evalAsync('await window.__velmoraE2E.canvasStoreStorage.flush(); return true;');
    await app.session.refresh();
    await app.waitForPage();
    await waitForCanvas(app, id);
    const text = await app.text(`[data-node-id="${target.id}"] [data-node-state="error"]`);
    expect(text).toContain('页面刷新后生成已中断，请重新生成。');
    expect(await app.text(`[data-node-id="cfg"] [data-node-state="error"]`)).toContain('页面刷新后生成已中断，请重新生成。');
    await app.screenshot('generation-interrupted');
  });

  it('a text run shows its content growing', async () => {
    // The service holds each next delta until the node drew the text so far, so every step must
    // show while the stream is still open, however slow the machine is.
    const drawn = (text: string) =>
      app.session.waitFor(() => app.session.execute<boolean>('return (window.__drawnTexts ?? []).at(-1) === arguments[0];', [text]), {
        what: `the node to draw "${text}" while the stream is open`,
      });
    const deltas = ['Once', ' upon', ' a', ' time', ' there', ' was', ' a', ' canvas.'];
    openai.setStream({ deltas, afterDelta: async (text) => void (await drawn(text)) });
    await canvasWith('text', [node({ id: 't', type: 'text', x: 0, y: 0, metadata: { status: 'idle', content: '', fontSize: 14 } })]);
    // What the node draws is recorded in the page as it changes.
    await app.session.execute(
      `const el = document.querySelector('[data-node-id="t"]');
       const seen = (window.__drawnTexts = []);
       const note = () => { const text = el.querySelector('.whitespace-pre-wrap')?.textContent ?? ''; if (text && seen[seen.length - 1] !== text) seen.push(text); };
       new MutationObserver(note).observe(el, { subtree: true, childList: true, characterData: true });
       return true;`,
    );
    await start(app, 't', 'text', 'tell a story');
    await app.session.waitFor(async () => ((await nodeById(app, 't'))?.metadata.status === 'success' ? true : undefined), {
      what: 'the stream to finish',
      timeoutMs: 60_000,
    });
    const seen = await app.session.execute<string[]>('return window.__drawnTexts;');
    const steps = deltas.map((_, i) => deltas.slice(0, i + 1).join(''));
    expect(seen).toEqual(steps);
    expect(await app.text('[data-node-id="t"]')).toContain('Once upon a time there was a canvas.');
  });

  it('typing into a text node with two texts edits the shown one, kept across a reload and sent downstream', async () => {
    openai.setStream({ deltas: ['done'], delayMs: 10 });
    const texts = [
      { id: 'a', status: 'success', content: 'first draft' },
      { id: 'b', status: 'success', content: 'second draft' },
    ];
    const id = await canvasWith(
      'alternatives',
      [
        node({ id: 'src', type: 'text', x: 0, y: 0, width: 420, height: 280, metadata: { status: 'success', content: 'second draft', primaryTextId: 'b', texts } }),
        node({ id: 'cfg', type: 'config', x: 700, y: 0, metadata: { status: 'idle', generationMode: 'text' } }),
      ],
      [{ id: 'c1', fromNodeId: 'src', toNodeId: 'cfg' }],
    );
    await openTextEditor(app, 'src');
    await typeText(app, ' plus');
    const typed = await waitForNode(app, 'src', (n) => n.metadata.content === 'second draft plus', 'the typed text');
    expect(typed.metadata.texts).toEqual([texts[0], { ...texts[1], content: 'second draft plus' }]);
    expect(await app.session.execute<string>(`return document.querySelector('[data-node-id="src"] textarea').value`)).toBe('second draft plus');

    // Written before the reload: the page's own flush settles once IndexedDB has committed.
    await app.session.evalAsync('await window.__velmoraE2E.canvasStoreStorage.flush(); return true;');
    await app.session.refresh();
    await app.waitForPage();
    await waitForCanvas(app, id);
    expect(await app.text('[data-node-id="src"]')).toContain('second draft plus');
    await useAccountChannel(app, gateway);
    await start(app, 'cfg', 'text', 'summarise it');
    await waitForNode(app, 'cfg', (n) => n.metadata.status === 'success', 'the downstream run');
    const sent = JSON.stringify(openai.callsTo('responses').at(-1)?.json);
    expect(sent).toContain('second draft plus');
    expect(sent).not.toContain('first draft');
  });

  it('a node moved while the server delays keeps its new position after the result lands', async () => {
    kit.route({ method: 'POST', path: '/v1/images/generations', answer: { delayMs: 2500, json: { data: [{ b64_json: solidPng(32, 32, [10, 120, 200]).toString('base64') }] } } });
    await canvasWith('move', [
      node({ id: 'cfg', type: 'config', x: 0, y: 0, metadata: { status: 'idle', generationMode: 'image' } }),
      node({ id: 'other', type: 'text', x: 0, y: 400, metadata: { status: 'idle', content: 'stay where I am put' } }),
    ]);
    await start(app, 'cfg', 'image', 'moving day');
    const [target] = await newNodes(app, ['cfg', 'other']);
    await kit.waitForRequest({ path: '/v1/images/generations' }, { until: 'headers' });
    // The run opened its node's panel, which may lie over the node to drag.
    await app.session.execute('window.__velmoraE2E.canvasPage.current.openPanel(null); return true;');
    await app.session.waitFor(() => pageState<boolean>(app, 'api.panelNodeId === null'), { what: 'the panel to close' });
    await motionEnded(app, 'the panel to close');
    const r = await stillRect(app, '[data-node-id="other"]');
    const k = (await pageState<{ k: number }>(app, 'api.viewport')).k;
    await dragBy(app, { x: r.x + r.width / 2, y: r.y + r.height / 2 }, 150, 80);
    const moved = (await nodeById(app, 'other'))!.position;
    expect(moved).toEqual({ x: 150 / k, y: 400 + 80 / k });
    await waitForNode(app, target.id, (n) => n.metadata.status === 'success', 'the image to land');
    expect((await nodeById(app, 'other'))?.position).toEqual(moved);
  });

  it('deleting the target during a run does not bring it back', async () => {
    kit.route({ method: 'POST', path: '/v1/images/generations', answer: { delayMs: 1500, json: { data: [{ b64_json: solidPng(16, 16, [0, 0, 0]).toString('base64') }] } } });
    await canvasWith('delete', [node({ id: 'cfg', type: 'config', x: 0, y: 0, metadata: { status: 'idle', generationMode: 'image' } })]);
    await start(app, 'cfg', 'image', 'short-lived');
    const [target] = await newNodes(app, ['cfg']);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.deleteNodes([arguments[0]]); return true;`, [target.id]);
    await kit.waitForRequest({ path: '/v1/images/generations' }, { until: 'ended', timeoutMs: 10000 });
    await waitForNode(app, 'cfg', (n) => n.metadata.status !== 'loading', 'the run to end');
    // The result is handled before the run ends; a node it brought back would show by the next frames.
    await nextFrames(app);
    expect((await nodes(app)).map((n) => n.id)).toEqual(['cfg']);
  });

  it('a speech run stores the spoken audio in a new node that plays', async () => {
    openai.setSpeech({ contentType: 'application/octet-stream' });
    await canvasWith('speech', [node({ id: 'cfg', type: 'config', x: 0, y: 0, metadata: { status: 'idle', generationMode: 'audio', audioFormat: 'wav', audioSpeed: '1.25' } })]);
    await start(app, 'cfg', 'audio', 'read this aloud');
    const [target] = await newNodes(app, ['cfg']);
    const done = await waitForNode(app, target.id, (n) => n.metadata.status !== 'loading', 'the speech to land');
    // The service sent no audio type: the node keeps the type of the format it asked for.
    expect(done).toMatchObject({ type: 'audio', metadata: { status: 'success', mimeType: 'audio/wav', audioFormat: 'wav', audioSpeed: '1.25' } });
    expect(String(done.metadata.storageKey)).toMatch(/^audio:/);
    const call = openai.calls.find((c) => c.endpoint === 'audio.speech');
    expect(call?.json).toMatchObject({ model: 'gpt-4o-mini-tts', input: 'read this aloud', response_format: 'wav', speed: 1.25 });
    const playable = await app.session.evalAsync<{ readyState: number; duration: number }>(
      `const a = document.querySelector('[data-node-id="' + args[0] + '"] audio');
       if (a.readyState < 1) await new Promise((r) => a.addEventListener('loadedmetadata', r, { once: true }));
       return { readyState: a.readyState, duration: a.duration };`,
      [target.id],
    );
    expect(playable.readyState).toBeGreaterThanOrEqual(1);
    expect(playable.duration).toBeCloseTo(0.25, 1);
  });

  it('a video run polls the task to a stored, playable video', async () => {
    video.setScript({ pendingPolls: 1 });
    await canvasWith('video', [node({ id: 'cfg', type: 'config', x: 0, y: 0, metadata: { status: 'idle', generationMode: 'video' } })]);
    await start(app, 'cfg', 'video', 'a spinning test pattern');
    const [target] = await newNodes(app, ['cfg']);
    const done = await waitForNode(app, target.id, (n) => n.metadata.status !== 'loading', 'the video task to finish', 60000);
    expect(done.metadata).toMatchObject({ status: 'success', mimeType: 'video/mp4' });
    expect(String(done.metadata.storageKey)).toMatch(/^video:/);
    const playable = await app.session.evalAsync<{ readyState: number; width: number; duration: number }>(
      `const v = document.querySelector('[data-node-id="' + args[0] + '"] video');
       if (v.readyState < 2) await new Promise((r) => v.addEventListener('loadeddata', r, { once: true }));
       return { readyState: v.readyState, width: v.videoWidth, duration: v.duration };`,
      [target.id],
    );
    expect(playable.readyState).toBeGreaterThanOrEqual(2);
    expect(playable.width).toBe(64);
    expect(playable.duration).toBeGreaterThan(0.5);
    expect(video.calls.some((c) => c.endpoint === 'poll')).toBe(true);
    // Bring the 64 × 64 node to the middle before looking; the window's snapshot lags its paint.
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.focusNode(arguments[0]); return true;`, [target.id]);
    await app.session.waitFor(() => app.session.execute<boolean>(`const v = document.querySelector('[data-node-id="' + arguments[0] + '"] video'); return !!v && v.readyState >= 2;`, [target.id]), {
      what: 'the video frame',
    });
    await stillRect(app, `[data-node-id="${target.id}"]`);
    await motionEnded(app);
    await pictureSettled(app);
    await app.screenshot('generation-video');
  });
});
