import { execFileSync } from 'node:child_process';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startKit, type Kit } from '../server-kit';
import { failures } from '../server-kit/modules/ai-common';
import { VideoService } from '../server-kit/modules/video';
import { kitFetch } from './kit-fetch';

const haveFfmpeg = (() => {
  try {
    execFileSync('ffmpeg', ['-version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

const auth = { authorization: 'Bearer sk-video' };

describe('video task emulation', () => {
  let kit: Kit;
  const video = new VideoService();
  const createJson = (body: unknown = { model: 'seedance-2.0', prompt: 'waves', duration: 6, resolution: '720p', ratio: '16:9' }) =>
    kitFetch(kit, kit.url('/v1/videos/generations'), { method: 'POST', headers: { ...auth, 'content-type': 'application/json' }, body: JSON.stringify(body) });
  const get = (url: string, headers: Record<string, string> = auth) => kitFetch(kit, url, { headers });
  const poll = async (id: string) => (await (await get(kit.url(`/v1/videos/${encodeURIComponent(id)}`))).json()) as Record<string, unknown>;

  beforeAll(async () => {
    // One origin asked for: the module starts the second one for its result URLs.
    kit = await startKit({ proxy: false, plainHttp: false, modules: [video] });
  });
  afterEach(() => kit.reset());
  afterAll(() => kit.close());

  it('serves a real MP4 made by ffmpeg', () => {
    expect(kit.origins).toHaveLength(2);
    expect(video.mp4.toString('ascii', 4, 8)).toBe('ftyp');
    expect(video.mp4Source).toBe(haveFfmpeg ? 'ffmpeg' : 'fallback');
    if (haveFfmpeg) expect(video.mp4.length).toBeGreaterThan(1000);
  });

  it('runs a task: create, pending polls, success, 409 from content, then the bytes', async () => {
    video.setScript({ pendingPolls: 3, pendingStatuses: ['queued', 'in_progress'], contentConflicts: 1 });
    const created = await createJson();
    expect(created.headers.get('x-request-id')).toMatch(/^req_\d+$/);
    const task = (await created.json()) as { id: string; status: string };
    expect(task.status).toBe('queued');
    const statuses = [];
    for (let i = 0; i < 4; i++) statuses.push((await poll(task.id)).status);
    expect(statuses).toEqual(['queued', 'in_progress', 'in_progress', 'completed']);

    const content = kit.url(`/v1/videos/${task.id}/content`);
    const conflict = await get(content);
    expect([conflict.status, ((await conflict.json()) as { error: { code: string } }).error.code]).toEqual([409, 'video_not_ready']);
    const ok = await get(content);
    expect([ok.status, ok.headers.get('content-type')]).toEqual([200, 'video/mp4']);
    expect(Buffer.from(await ok.arrayBuffer()).equals(video.mp4)).toBe(true);
    expect(video.tasks.get(task.id)).toMatchObject({ createdBy: 'json', model: 'seedance-2.0', key: 'sk-video', polls: 4, contentCalls: 2 });
  });

  it('reports a failed task with its message; content stays 409', async () => {
    video.setScript({ pendingPolls: 1, outcome: 'failure', failureMessage: '内容审核未通过' });
    const { id } = (await (await createJson()).json()) as { id: string };
    expect((await poll(id)).status).toBe('queued');
    expect(await poll(id)).toMatchObject({ status: 'failed', error: { message: '内容审核未通过' } });
    expect((await get(kit.url(`/v1/videos/${id}/content`))).status).toBe(409);
  });

  it.each([
    ['data', async (res: Response) => ((await res.json()) as { code: string; data: { task_id: string } }).data.task_id],
    [
      'location',
      async (res: Response) => {
        expect(await res.text()).toBe('');
        const location = res.headers.get('location')!;
        expect(location.startsWith(`${kit.origins[0]}/v1/videos/`)).toBe(true);
        return decodeURIComponent(location.split('/v1/videos/')[1]!);
      },
    ],
  ] as const)('answers creation with the task id %s', async (create, readId) => {
    video.setScript({ create, pendingPolls: 0 });
    const res = await createJson();
    expect(res.status).toBe(200);
    const id = await readId(res);
    expect(video.tasks.has(id)).toBe(true);
    expect((await poll(id)).status).toBe('completed');
  });

  it('puts result URLs on the second origin and records that no key went there', async () => {
    video.setScript({ create: 'inline' });
    const inline = (await (await createJson()).json()) as { id?: string; data: { video_url: string } };
    expect(inline.id).toBeUndefined();
    expect(inline.data.video_url.startsWith(`${kit.origins[1]}/files/video/`)).toBe(true);

    video.setScript({ pendingPolls: 0, result: 'url', successStatus: 'succeeded' });
    const { id } = (await (await createJson()).json()) as { id: string };
    const done = await poll(id);
    expect(done.status).toBe('succeeded');
    for (const url of [inline.data.video_url, done.video_url as string]) {
      const file = await get(url, {});
      expect([file.status, file.headers.get('content-type')]).toEqual([200, 'video/mp4']);
      expect(Buffer.from(await file.arrayBuffer()).equals(video.mp4)).toBe(true);
    }
    const second = kit.requests({ origin: 1 });
    expect(second).toHaveLength(2);
    expect(second.every((r) => r.headers['authorization'] === undefined)).toBe(true);
    expect(video.calls.filter((c) => c.origin === kit.origins[0]).every((c) => c.authorization)).toBe(true);
  });

  it('answers a successful poll with the video bytes when scripted', async () => {
    video.setScript({ pendingPolls: 0, result: 'poll-bytes' });
    const { id } = (await (await createJson()).json()) as { id: string };
    const res = await get(kit.url(`/v1/videos/${id}`));
    expect(res.headers.get('content-type')).toBe('video/mp4');
    expect(Buffer.from(await res.arrayBuffer()).equals(video.mp4)).toBe(true);
  });

  it('takes the multipart form on /v1/videos and records its fields and files in order', async () => {
    const form = new FormData();
    for (const [k, v] of [
      ['model', 'minimax_h3'],
      ['prompt', 'integrated_multimodal_description: [Shot 1] 海浪'],
      ['seconds', '6'],
      ['workflow_id', 'multi-reference'],
      ['size', '1376x768'],
      ['prompt_enhance', 'false'],
    ]) {
      form.append(k!, v!);
    }
    form.append('images', new File([Buffer.from('img')], 'reference-1.png', { type: 'image/png' }));
    form.append('reference_videos', new File([Buffer.from('vid')], 'reference-1.mp4', { type: 'video/mp4' }));
    const res = await kitFetch(kit, kit.url('/v1/videos'), { method: 'POST', headers: auth, body: form });
    const { id } = (await res.json()) as { id: string };
    const task = video.tasks.get(id)!;
    expect(task.createdBy).toBe('multipart');
    expect(task.form!.boundary).toBe(kit.requests({ path: '/v1/videos' })[0]!.headers['content-type']!.split('boundary=')[1]);
    expect(task.form!.parts.map((p) => (p.kind === 'file' ? `${p.name}=${p.filename}` : p.name))).toEqual([
      'model',
      'prompt',
      'seconds',
      'workflow_id',
      'size',
      'prompt_enhance',
      'images=reference-1.png',
      'reference_videos=reference-1.mp4',
    ]);
  });

  it('fails creation by key and by script, stamping the request id', async () => {
    video.rejectKey('sk-video');
    const refused = await createJson();
    expect([refused.status, refused.headers.get('x-request-id')]).toEqual([401, expect.stringMatching(/^req_/)]);
    kit.reset();
    video.fail({ json: { code: 4001, msg: '余额不足' } }, { endpoint: 'create.json' });
    expect(await (await createJson()).json()).toEqual({ code: 4001, msg: '余额不足' });
    video.fail(failures.json(500, 'internal server error'), { endpoint: 'poll' });
    const { id } = (await (await createJson()).json()) as { id: string };
    expect((await get(kit.url(`/v1/videos/${id}`))).status).toBe(500);
    expect((await poll(id)).status).toBe('queued');
    expect((await get(kit.url('/v1/videos/unknown-task'))).status).toBe(404);
  });
});

describe('video task emulation without ffmpeg', () => {
  it('falls back to a fixed buffer with an ftyp box', async () => {
    const video = new VideoService({ ffmpeg: '/nonexistent/ffmpeg' });
    const kit = await startKit({ origins: 2, proxy: false, plainHttp: false, modules: [video] });
    try {
      expect(video.mp4Source).toBe('fallback');
      expect(video.mp4.toString('ascii', 4, 8)).toBe('ftyp');
      expect(kit.origins).toHaveLength(2);
    } finally {
      await kit.close();
    }
  });
});
