// Generation settings in the real window: runs started by clicking a configuration node's body,
// the H3 rules, the empty model row, and the settings popovers near the window's edge.
import { beforeAll, describe, expect, it } from 'vitest';

import { resolveImageSize } from '../../ui/ai/imageSize';
import type { Kit } from '../server-kit';
import { solidPng } from '../server-kit/modules/ai-common';
import type { AppDriver } from './app';
import { chord, clickAt as clickTo, createProject, motionEnded, node, openCanvas, pageState, rectOf, stillRect, useAccountChannel, type PageNode } from './support/canvas';
import { kitCanvasSuite } from './support/kitCanvasSuite';

const inCfg = (css: string) => `[data-node-id="cfg"] ${css}`;

describe('generation settings in the window', () => {
  const suite = kitCanvasSuite();
  const { openai } = suite;
  let kit: Kit;
  let app: AppDriver;
  let gateway: string;
  beforeAll(() => {
    ({ kit, app, gateway } = suite);
  });

  async function canvasWith(title: string, list: unknown[], connections: unknown[] = []) {
    const id = await createProject(app, { title, nodes: list, connections });
    await openCanvas(app, id);
    await useAccountChannel(app, gateway);
    return id;
  }

  /** A real press and release of the left button on the element's centre. */
  async function click(css: string) {
    await app.session.waitFor(() => exists(css), { what: css });
    // Inside a scrolling panel the element may sit below its visible part.
    await app.session.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' }); return true;`, [css]);
    const r = await stillRect(app, css);
    await clickAt(r.x + r.width / 2, r.y + r.height / 2);
  }

  const clickAt = (x: number, y: number) => clickTo(app, x, y);

  const exists = (css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);
  const disabled = (css: string) => app.session.execute<boolean>('return document.querySelector(arguments[0]).disabled;', [css]);
  const textOf = (css: string) => app.session.execute<string>('return document.querySelector(arguments[0])?.textContent ?? "";', [css]);
  const nodes = () => pageState<PageNode[]>(app, 'api.nodes');

  it('a text node feeds an audio run set by clicking: the request carries the settings and the new node plays', async () => {
    openai.setSpeech({});
    await canvasWith(
      'speech',
      [
        // Clear of the top bar, which stands over the canvas's top-left corner.
        node({ id: 't', type: 'text', x: 40, y: 200, metadata: { status: 'idle', content: 'read this aloud', fontSize: 14 } }),
        node({ id: 'cfg', type: 'config', x: 480, y: 200, metadata: { status: 'idle', generationMode: 'image' } }),
      ],
      [{ id: 'c1', fromNodeId: 't', toNodeId: 'cfg' }],
    );
    await click(inCfg('[data-mode="audio"]'));
    await app.session.waitFor(async () => ((await nodes()).find((n) => n.id === 'cfg')?.metadata.generationMode === 'audio' ? true : undefined), { what: 'audio mode' });
    expect(await textOf(inCfg('[data-chip="text"]'))).toContain('1 个');
    await click('[data-settings-button="audio"]');
    await click('[data-settings-popover="audio"] [data-settings-group="voice"] [data-value="nova"]');
    await click('[data-settings-popover="audio"] [data-settings-group="format"] [data-value="wav"]');
    await click('[data-settings-popover="audio"] [data-settings-group="speed"] [data-value="1.25"]');
    expect(await textOf('[data-settings-button="audio"]')).toBe('Nova · WAV · 1.25x');
    // A second press on the button closes its panel.
    await click('[data-settings-button="audio"]');
    expect(await exists('[data-settings-popover]')).toBe(false);
    await click(inCfg('[data-config-generate]'));
    const call = await app.session.waitFor(async () => openai.callsTo('audio.speech')[0], { what: 'the speech request' });
    expect(call.json).toMatchObject({ model: 'gpt-4o-mini-tts', input: expect.stringContaining('read this aloud'), voice: 'nova', response_format: 'wav', speed: 1.25 });
    const audioNode = await app.session.waitFor(
      async () => (await nodes()).find((n) => !['t', 'cfg'].includes(n.id) && n.metadata.status === 'success'),
      { what: 'the audio node', timeoutMs: 20000 },
    );
    const audio = `[data-node-id="${audioNode!.id}"] audio`;
    await app.session.evalAsync(
      `const a = document.querySelector(args[0]);
       if (a.readyState < 2) await new Promise((r) => a.addEventListener('loadeddata', r, { once: true }));
       return a.readyState;`,
      [audio],
    );
    // The page may not start playback by itself: press the player's own play button.
    const r = await rectOf(app, audio);
    await clickAt(r.x + 18, r.y + r.height / 2);
    const advanced = await app.session.waitFor(
      () => app.session.execute<boolean>('const a = document.querySelector(arguments[0]); return a.currentTime > 0 || a.ended;', [audio]),
      { what: 'the player time to advance', timeoutMs: 5000 },
    );
    expect(advanced).toBe(true);
    // The body shows Generate again once the run has ended.
    expect(await exists(inCfg('[data-config-generate]'))).toBe(true);
  });

  it('image mode with 16:9 and two images sends two requests of the derived size', async () => {
    let served = 0;
    kit.route({
      method: 'POST',
      path: '/v1/images/generations',
      handler: () => {
        served += 1;
        return { json: { created: 1, data: [{ b64_json: solidPng(48, 27, [20, 90 * served, 160]).toString('base64') }] } };
      },
    });
    await canvasWith('image', [node({ id: 'cfg', type: 'config', x: 480, y: 200, metadata: { status: 'idle', generationMode: 'image', prompt: 'a wide harbour' } })]);
    await click('[data-settings-button="image"]');
    await click('[data-settings-popover="image"] [data-settings-group="size"] [data-value="16:9"]');
    await click('[data-settings-popover="image"] [data-settings-group="count"] [data-value="2"]');
    // A press outside (on the canvas) closes the panel.
    await clickAt(120, 720);
    expect(await exists('[data-settings-popover]')).toBe(false);
    expect((await nodes()).find((n) => n.id === 'cfg')?.metadata).toMatchObject({ size: '16:9', count: 2 });
    await click(inCfg('[data-config-generate]'));
    await app.session.waitFor(async () => (kit.requests({ path: '/v1/images/generations' }).length >= 2 ? true : undefined), { what: 'two image requests' });
    const sizes = kit.requests({ path: '/v1/images/generations' }).map((r) => (JSON.parse(r.body.toString('utf8')) as { size?: string }).size);
    expect(sizes).toEqual([resolveImageSize('auto', '16:9'), resolveImageSize('auto', '16:9')]);
    expect(sizes[0]).toBe('1824x1024');
  });

  it('Escape closes the image settings popover of a node panel, with the focus on its button or inside it', async () => {
    await canvasWith('escape', [node({ id: 'pic', type: 'image', x: 360, y: 160, width: 320, height: 200, metadata: { status: 'idle' } })]);
    // A click on the node opens its panel (model, settings, send) below it.
    const r = await rectOf(app, '[data-node-id="pic"]');
    await clickAt(r.x + r.width / 2, r.y + r.height / 2);
    const button = '[data-node-id="pic"] [data-settings-button="image"]';
    await click(button);
    await app.session.waitFor(() => exists('[data-settings-popover="image"]'), { what: 'the image settings' });
    await chord(app, ['\uE00C']);
    await app.session.waitFor(async () => !(await exists('[data-settings-popover]')), { what: 'the popover to close on Escape', timeoutMs: 10_000 });
    await click(button);
    await click('[data-settings-popover="image"] [data-settings-group="size"] [data-value="16:9"]');
    await chord(app, ['\uE00C']);
    await app.session.waitFor(async () => !(await exists('[data-settings-popover]')), { what: 'the popover to close on Escape after a choice in it', timeoutMs: 10_000 });
  });

  it('an H3 model on a quantized channel: the profile line, no first-last, 10 s; five images block Generate', async () => {
    const images = Array.from({ length: 5 }, (_, i) =>
      node({ id: `img${i}`, type: 'image', x: -400, y: i * 260 - 500, metadata: { status: 'success', content: `data:image/png;base64,${solidPng(8, 8, [i * 40, 80, 120]).toString('base64')}` } }),
    );
    await canvasWith('h3', [node({ id: 'cfg', type: 'config', x: 0, y: 0, height: 420, metadata: { status: 'idle', generationMode: 'video', prompt: 'a slow pan', seconds: '6' } })]);
    await app.session.evalAsync(
      `const [gateway] = args;
       const store = window.__velmoraE2E.aiConfigStore;
       const account = store.getState().config.channels.find((c) => c.baseUrl === gateway);
       const h3 = { ...account, id: 'h3-quant', name: 'MiniMax H3 量化', managedVideoProfile: 'quantized', models: [{ name: 'minimax_h3', capability: 'video' }] };
       store.setState((s) => ({ config: { ...s.config, channels: [...s.config.channels, h3], models: [...s.config.models, 'h3-quant::minimax_h3'] } }));
       window.__velmoraE2E.canvasPage.current.patchNodeMetadata('cfg', { model: 'h3-quant::minimax_h3' });
       return true;`,
      [gateway],
    );
    await app.session.waitFor(() => exists(inCfg('[data-h3-block]')), { what: 'the H3 block' });
    expect(await textOf(inCfg('[data-profile-line]'))).toBe('量化版当前渠道固定 10 秒，最多 4 张图片参考；不支持视频或音频参考。');
    expect(await exists(inCfg('[data-variant="daily"]'))).toBe(false);
    expect(await disabled(inCfg('[data-variant="first-last"]'))).toBe(true);
    expect(await textOf(inCfg('[data-variant="first-last"]'))).toBe('首尾帧（当前渠道不支持）');
    expect(await textOf('[data-settings-button="video"]')).toMatch(/ · 10s$/);
    expect(await disabled(inCfg('[data-config-generate]'))).toBe(false);
    // Five images connected: the message stands and Generate is disabled at once.
    await app.session.execute(
      `const api = window.__velmoraE2E.canvasPage.current;
       api.setNodes((prev) => [...prev, ...arguments[0]]);
       api.setConnections((prev) => [...prev, ...arguments[0].map((n) => ({ id: 'c-' + n.id, fromNodeId: n.id, toNodeId: 'cfg' }))]);
       return true;`,
      [images],
    );
    await app.session.waitFor(() => exists(inCfg('[data-blocking="h3"]')), { what: 'the H3 message' });
    expect(await textOf(inCfg('[data-blocking="h3"]'))).toBe('当前 MiniMax H3 渠道最多使用 4 张图片参考，请移除多余图片。');
    expect(await textOf(inCfg('[data-chip="image"]'))).toContain('5 张');
    expect(await disabled(inCfg('[data-config-generate]'))).toBe(true);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.focusNode('cfg'); return true;`);
    await stillRect(app, '[data-node-id="cfg"]');
    await motionEnded(app);
    await app.screenshot('settings-h3-quantized');
  });

  it('a capability without models shows the empty row', async () => {
    await canvasWith('empty', [node({ id: 'cfg', type: 'config', x: 480, y: 200, metadata: { status: 'idle', generationMode: 'audio' } })]);
    await app.session.execute(
      `const store = window.__velmoraE2E.aiConfigStore;
       store.setState((s) => ({ config: { ...s.config, channels: s.config.channels.map((c) => ({ ...c, models: c.models.filter((m) => m.capability !== 'audio') })) } }));
       return true;`,
    );
    await click(inCfg('[data-model-picker="audio"]'));
    await app.session.waitFor(() => exists('[data-model-picker-empty]'), { what: 'the empty row' });
    expect(await textOf('[data-model-picker-empty]')).toBe('请先在渠道里为音频指定模型');
    expect(await app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().isConfigOpen;')).toBe(true);
  });

  it('the image and video popovers near the right edge, in both themes', async () => {
    const width = await app.session.execute<number>('return window.innerWidth;');
    await canvasWith('edge', [
      // Partly past the right edge: the panel must clamp to the window's margin.
      node({ id: 'cfg', type: 'config', x: width - 300, y: 430, metadata: { status: 'idle', generationMode: 'image', prompt: 'edge' } }),
    ]);
    for (const theme of ['light', 'dark']) {
      await app.session.execute(`window.__velmoraE2E.themeStore.getState().setTheme(arguments[0]); return true;`, [theme]);
      for (const kind of ['image', 'video']) {
        await app.session.execute(
          `const api = window.__velmoraE2E.canvasPage.current;
           api.patchNodeMetadata('cfg', { generationMode: arguments[0] });
           return true;`,
          [kind],
        );
        await click(inCfg(`[data-settings-button="${kind}"]`));
        // Measured once it has grown in and stands still.
        const still = await stillRect(app, '[data-settings-popover]');
        const box = { left: still.x, right: still.x + still.width, top: still.y, bottom: still.y + still.height };
        expect(box.right).toBeLessThanOrEqual(width - 12 + 0.5);
        expect(box.top).toBeGreaterThanOrEqual(0);
        await motionEnded(app, 'the popover to open');
        await app.screenshot(`settings-${kind}-popover-${theme}`);
        await click(inCfg(`[data-settings-button="${kind}"]`));
      }
    }
  });
});
