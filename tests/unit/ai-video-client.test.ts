import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VideoTask } from '../../ui/ai/requestTypes';
import { createVideoTask, generateVideo, pollVideoTask, storeVideoResult } from '../../ui/ai/videoClient';
import { i18n } from '../../ui/app/i18n';
import { getMediaBlob } from '../../ui/canvas-model/media/mediaStore';
import { setMediaProbe } from '../../ui/canvas-model/media/probes';
import { startKit, type Kit } from '../server-kit';
import { failures } from '../server-kit/modules/ai-common';
import { VideoService } from '../server-kit/modules/video';
import { channel, configWith, pngDataUrl } from './ai-fixtures';
import { installKitHost, type KitHost } from './kit-host';

/** Lets real network I/O run while every wait of the poll loop is skipped on the fake clock. */
async function withFakeWaits<T>(run: () => Promise<T>): Promise<T> {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  try {
    const promise = run();
    let settled = false;
    promise.then(
      () => (settled = true),
      () => (settled = true),
    );
    while (!settled) {
      if (vi.getTimerCount() > 0) await vi.advanceTimersToNextTimerAsync();
      else await new Promise((resolve) => setImmediate(resolve));
    }
    return await promise;
  } finally {
    vi.useRealTimers();
  }
}

const blobBytes = async (result: unknown) => Buffer.from(await ((result as { blob: Blob }).blob).arrayBuffer());

describe('video client against the kit', () => {
  let kit: Kit;
  let host: KitHost;
  const video = new VideoService();

  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: false, modules: [video] });
    host = installKitHost(kit);
    setMediaProbe(async () => ({ width: 64, height: 64, durationMs: 1000 }));
    await i18n.changeLanguage('en-US');
  });
  beforeEach(() => kit.reset());
  afterAll(async () => {
    setMediaProbe(null);
    host.uninstall();
    await kit.close();
  });

  const config = (fields = {}, keys = ['sk-v1', 'sk-v2']) =>
    configWith(
      [
        channel({ id: 'vid', name: 'Loop 渠道', baseUrl: kit.origins[0], keys, models: ['seedance-2.0', 'grok-imagine-video', 'kling-v2', 'minimax_h3'] }),
        channel({ id: 'spare', baseUrl: kit.origins[1], keys: ['sk-spare'], models: ['wan-2.2'] }),
      ],
      { model: 'vid::seedance-2.0', videoSeconds: '15', ...fields },
    );

  it('creates a task, polls through pending and a 409 from content, and stores the MP4', async () => {
    video.setScript({ pendingPolls: 2, contentConflicts: 1 });
    const result = await withFakeWaits(() => generateVideo(config(), 'waves'));
    expect((await blobBytes(result)).equals(video.mp4)).toBe(true);
    const [create] = video.calls;
    const task = [...video.tasks.values()][0];
    expect(Object.keys(task.json as object)).toEqual(['model', 'prompt', 'duration', 'resolution', 'ratio']);
    expect(task.json).toEqual({ model: 'seedance20', prompt: 'waves', duration: 15, resolution: '720p', ratio: '1:1' });
    expect(create.key).toBe('sk-v1');
    expect(video.calls.map((c) => [c.endpoint, c.status])).toEqual([
      ['create.json', 200],
      ['poll', 200],
      ['poll', 200],
      ['poll', 200],
      ['content', 409],
      ['poll', 200],
      ['content', 200],
    ]);

    const stored = await storeVideoResult(result);
    expect([stored.mimeType, stored.bytes, stored.width]).toEqual(['video/mp4', video.mp4.length, 64]);
    expect((await getMediaBlob(stored.storageKey!))!.size).toBe(video.mp4.length);
  });

  it.each(['id', 'data', 'location'] as const)('finds the task id when the creation reply puts it in %s', async (create) => {
    video.setScript({ create });
    const task = await createVideoTask(config(), 'x');
    expect(video.tasks.has(task.id)).toBe(true);
    expect(task).toMatchObject({ provider: 'openai', model: 'vid::seedance-2.0', apiBaseUrl: kit.origins[0] });
    expect(task).not.toHaveProperty('apiKey');
  });

  it('makes an inline task from a reply that holds only the video, and it completes without a request', async () => {
    kit.route({ method: 'POST', path: '/v1/videos/generations', answer: { json: { data: { video_url: 'https://cdn.invalid/v.mp4' } } } });
    const task = await createVideoTask(config(), 'x');
    expect(task.id).toMatch(/^inline-[A-Za-z0-9_-]{21}$/);
    const before = kit.requests().length;
    expect(await pollVideoTask(config(), task)).toEqual({ status: 'completed', result: { url: 'https://cdn.invalid/v.mp4', mimeType: 'video/mp4' } });
    expect(kit.requests()).toHaveLength(before);
  });

  it('downloads a result on another origin without sending the key there', async () => {
    video.setScript({ pendingPolls: 0, result: 'url' });
    const result = await withFakeWaits(() => generateVideo(config(), 'x'));
    expect((await blobBytes(result)).equals(video.mp4)).toBe(true);
    const file = video.calls.find((c) => c.endpoint === 'file')!;
    expect([file.origin, file.authorization]).toEqual([kit.origins[1], false]);
    expect(kit.requests({ origin: 1 }).every((r) => !r.headers.authorization)).toBe(true);
  });

  it("polls at the channel's own address, not at a stored address on another origin", async () => {
    video.setScript({ pendingPolls: 0, result: 'poll-bytes' });
    const created = await createVideoTask(config(), 'x');
    const moved: VideoTask = { ...created, apiBaseUrl: `${kit.origins[1]}/v1` };
    const outcome = await pollVideoTask(config(), moved);
    expect(outcome.status).toBe('completed');
    expect(kit.requests({ origin: 1 })).toHaveLength(0);
    expect(video.calls.at(-1)).toMatchObject({ endpoint: 'poll', origin: kit.origins[0], key: 'sk-v1' });
  });

  it.each([
    ['a 502', failures.html(502), 'pending'],
    ['a 429', failures.json(429, 'slow down'), 'pending'],
    ['a 401', failures.json(401, 'Invalid API key'), 'failed'],
  ])('a poll answered with %s is %s', async (_name, answer, status) => {
    const task = await createVideoTask(config(), 'x');
    video.fail(answer, { endpoint: 'poll' });
    expect((await pollVideoTask(config(), task)).status).toBe(status);
  });

  it('a network failure while polling counts as pending', async () => {
    const dead = configWith([channel({ id: 'vid', baseUrl: 'https://127.0.0.1:1', models: ['seedance-2.0'] })], { model: 'vid::seedance-2.0' });
    const task: VideoTask = { id: 't1', provider: 'openai', model: 'vid::seedance-2.0', apiBaseUrl: 'https://127.0.0.1:1' };
    expect(await pollVideoTask(dead, task)).toEqual({ status: 'pending' });
  });

  it('gives up with the timeout text when the 360th poll is still pending', async () => {
    video.setScript({ pendingPolls: 100_000 });
    await expect(withFakeWaits(() => generateVideo(config(), 'x'))).rejects.toThrow('video generation timed out. Try again later.');
    expect(video.calls.filter((c) => c.endpoint === 'poll')).toHaveLength(360);
    // 360 real round trips to the kit: seconds on a busy machine.
  }, 60_000);

  it('cancelling during the wait between polls ends the run at once, as cancelled', async () => {
    video.setScript({ pendingPolls: 100_000 });
    const controller = new AbortController();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const run = generateVideo(config(), 'x', [], { signal: controller.signal }).catch((e: Error) => e);
      while (video.calls.filter((c) => c.endpoint === 'poll').length < 1 || vi.getTimerCount() === 0) await new Promise((r) => setImmediate(r));
      controller.abort();
      const error = (await run) as Error;
      expect([error.name, error.message]).toEqual(['AbortError', 'Request canceled']);
      expect(video.calls.filter((c) => c.endpoint === 'poll')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('reports a failed task with its message', async () => {
    video.setScript({ pendingPolls: 0, outcome: 'failure', failureMessage: '内容审核未通过' });
    await expect(withFakeWaits(() => generateVideo(config(), 'x'))).rejects.toThrow('内容审核未通过');
  });

  it.each([
    ['a refused first key', () => video.rejectKey('sk-v1'), ['sk-v1', 'sk-v2'], null],
    [
      'a code 4001 reply',
      () => video.fail({ json: { code: 4001, msg: '提示词违规' } }, { endpoint: 'create.json' }),
      ['sk-v1'],
      '视频任务创建失败：所选渠道「Loop 渠道」；模型 seedance20；接口 POST /v1/videos/generations；原因：提示词违规。系统没有改用其他渠道或模型，画布没有收到任务编号。',
    ],
    [
      'a 400 with the service request id',
      () => video.fail(failures.json(400, 'bad ratio'), { endpoint: 'create.json' }),
      ['sk-v1'],
      /原因：bad ratio（HTTP 400）；请求编号 req_\d+。/,
    ],
    [
      'an unknown group on every key',
      () => video.fail(failures.json(503, 'no available channel for model seedance20 under group vip (distributor)'), { endpoint: 'create.json', times: 2 }),
      ['sk-v1', 'sk-v2'],
      /原因：Tarnwick 站内分组「vip」没有可调度的 seedance20 渠道账号；请在站内检查该分组的账号绑定、模型权限和可调度状态（HTTP 503）；请求编号 req_\d+。/,
    ],
  ] as const)('creation with %s', async (_name, script, keys, error) => {
    script();
    const run = createVideoTask(config(), 'x');
    if (error) await expect(run).rejects.toThrow(error);
    else expect((await run).id).toBeTruthy();
    expect(video.calls.filter((c) => c.endpoint === 'create.json').map((c) => c.key)).toEqual(keys);
    expect(kit.requests({ origin: 1 })).toHaveLength(0);
  });

  it.each([
    [
      'a bare model offered by two channels',
      () =>
        configWith([
          channel({ id: 'a', baseUrl: kit.origins[0], models: ['kling-v2'] }),
          channel({ id: 'b', baseUrl: kit.origins[0], models: ['kling-v2'] }),
        ], { model: 'kling-v2' }),
      [],
      {},
      '这个视频模型存在于多个渠道',
    ],
    ['a channel that no longer offers the model', () => config({ model: 'gone::kling-v2' }), [], {}, '当前选择的视频渠道或模型已失效'],
    ['a bare model nobody offers', () => config({ model: 'veo-9' }), [], {}, '当前选择的视频模型已失效'],
    ['Grok with a first frame and a reference', () => config({ model: 'vid::grok-imagine-video' }), [pngDataUrl()], { firstImage: pngDataUrl('f') }, '当前所选模型 grok-video-3 最多支持 1 张参考图'],
    [
      'a reference video for a model that takes none',
      () => config({ model: 'vid::kling-v2' }),
      [],
      { referenceVideos: [{ url: 'https://x.invalid/a.mp4', type: 'video/mp4' }] },
      '当前所选模型 kling-v2 不支持参考视频或参考音频',
    ],
  ])('fails %s before any request', async (_name, make, refs, options, text) => {
    await expect(createVideoTask(make(), 'x', refs, options)).rejects.toThrow(text);
    expect(kit.requests()).toHaveLength(0);
  });

  it('sends Grok one image and the aspect ratio; others all references', async () => {
    await createVideoTask(config({ model: 'vid::grok-imagine-video', size: '9:16', vquality: 'high', videoSeconds: '8' }), 'x', [pngDataUrl()]);
    await createVideoTask(config({ model: 'vid::kling-v2', size: '1024x768', vquality: '1080' }), 'x', [pngDataUrl('a'), pngDataUrl('b')], {
      firstImage: pngDataUrl('f'),
    });
    const [grok, kling] = [...video.tasks.values()].map((t) => t.json as Record<string, unknown>);
    expect(grok).toEqual({ model: 'grok-video-3', prompt: 'x', duration: 8, resolution: '720p', aspect_ratio: '9:16', images: [pngDataUrl().dataUrl] });
    expect(kling).toMatchObject({ model: 'kling-v2', duration: 15, resolution: '1080p', ratio: '4:3', images: [pngDataUrl().dataUrl, pngDataUrl().dataUrl] });
    expect(kling).not.toHaveProperty('start_frame');
  });

  it('posts MiniMax H3 as multipart to /videos with its fields in order and the files', async () => {
    await createVideoTask(config({ model: 'vid::minimax_h3', vquality: '2k', size: '16:9', videoSeconds: '20' }), 'a cat', [], {
      referenceAudios: [{ url: 'data:audio/mpeg;base64,SUQz', type: 'audio/mpeg' }],
    });
    const form = [...video.tasks.values()][0].form!;
    expect(form.contentType).toMatch(/^multipart\/form-data; boundary=/);
    expect(form.parts.map((p) => p.name)).toEqual(['model', 'prompt', 'seconds', 'workflow_id', 'size', 'prompt_enhance', 'aspect_ratio', 'reference_audios']);
    const field = (name: string) => (form.parts.find((p) => p.name === name) as { value: string }).value;
    expect([field('model'), field('seconds'), field('workflow_id'), field('size'), field('prompt_enhance'), field('aspect_ratio')]).toEqual([
      'minimax_h3', '15', 'cf-multi-reference', '2K', 'false', '16:9',
    ]);
    expect(form.parts.at(-1)).toMatchObject({ kind: 'file', filename: 'reference-1.mp3', size: 3 });
    expect(kit.requests()[0].headers.authorization).toBe('Bearer sk-v1');
  });

  it('cancelling during creation is reported as cancelled', async () => {
    kit.route({ method: 'POST', path: '/v1/videos/generations', answer: { json: { id: 'x' }, delayMs: 3000 } });
    const controller = new AbortController();
    const run = createVideoTask(config(), 'x', [], { signal: controller.signal });
    await kit.waitForRequest({ path: '/v1/videos/generations' });
    controller.abort();
    const error = (await run.catch((e: Error) => e)) as Error;
    expect([error.name, error.message]).toEqual(['AbortError', 'Request canceled']);
  });

  it('storing a result URL that fails names the download failure', async () => {
    await expect(storeVideoResult({ url: kit.url('/missing.mp4'), mimeType: 'video/mp4' })).rejects.toThrow(/^no route/);
    await expect(storeVideoResult({} as never)).rejects.toThrow('The video API did not return a playable video');
  });
});
