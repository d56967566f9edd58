// Asynchronous video tasks in the OpenAI-format style: creation as JSON (/v1/videos/generations)
// or multipart (/v1/videos), polling /v1/videos/<id> through pending states, the finished bytes
// at /v1/videos/<id>/content, and result URLs on a second origin so a test can show which
// requests carry the key. The video is a real MP4 made with ffmpeg when the module installs.

import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { KitModule, ModuleApi } from '../kit';
import type { Answer, HandlerContext } from '../types';
import { BadRequest, bearerKey, failures, formField, jsonBody, maskKey, type MultipartRecord, newId, parseMultipart, ScriptedService } from './ai-common';

export type VideoEndpoint = 'create.json' | 'create.multipart' | 'poll' | 'content' | 'file';

/** Where the creation reply puts the task. */
export type CreateReply =
  /** `{id, object:"video", status:"queued", ...}` (default). */
  | 'id'
  /** `{code:"200", msg:"success", data:{task_id, status}}`. */
  | 'data'
  /** Status 200, empty body, `location: <origin>/v1/videos/<id>`. */
  | 'location'
  /** `{data:{video_url}}` with a result URL on the result origin and no task id. */
  | 'inline';

export interface VideoScript {
  create?: CreateReply;
  /** Polls answered as pending before the outcome (default 2). */
  pendingPolls?: number;
  /** Status words of the pending polls; poll i uses entry min(i, last) (default ["queued", "in_progress"]). */
  pendingStatuses?: string[];
  /** Default "success". */
  outcome?: 'success' | 'failure';
  /** Status word of a success (default "completed"). */
  successStatus?: string;
  /** Status word and message of a failure (default "failed", "Video generation failed: the content was rejected."). */
  failureStatus?: string;
  failureMessage?: string;
  /**
   * How a success hands over the video: "content" (default: no URL, the client fetches
   * /v1/videos/<id>/content), "url" (`video_url` on the result origin) or "poll-bytes" (the
   * successful poll itself answers video/mp4 bytes).
   */
  result?: 'content' | 'url' | 'poll-bytes';
  /** 409 answers from /content after the task finished, before the bytes (default 1). */
  contentConflicts?: number;
}

export interface VideoTaskState {
  id: string;
  createdBy: 'json' | 'multipart';
  model: string;
  key: string | null;
  script: Required<VideoScript>;
  polls: number;
  /** Content requests made after the task finished. */
  contentCalls: number;
  status: string;
  finished: boolean;
  /** The result URL on the result origin. */
  resultUrl: string;
  /** Creation body: JSON or the parsed form. */
  json?: unknown;
  form?: MultipartRecord;
}

export interface VideoCall {
  endpoint: VideoEndpoint;
  requestId: number;
  origin: string;
  key: string | null;
  /** Whether an Authorization header came at all (any scheme). */
  authorization: boolean;
  taskId?: string;
  status: number;
}

export interface VideoOptions {
  name?: string;
  /** HTTPS origin index of result URLs (default 1; the module starts origins up to it). */
  resultOrigin?: number;
  /** ffmpeg executable (default "ffmpeg"); when it cannot run, a small fixed MP4 header is served. */
  ffmpeg?: string;
}

const DEFAULT_SCRIPT: Required<VideoScript> = {
  create: 'id',
  pendingPolls: 2,
  pendingStatuses: ['queued', 'in_progress'],
  outcome: 'success',
  successStatus: 'completed',
  failureStatus: 'failed',
  failureMessage: 'Video generation failed: the content was rejected.',
  result: 'content',
  contentConflicts: 1,
};

// An "ftyp" box and an empty "free" box: recognisably MP4, not playable.
const FALLBACK_MP4 = Buffer.concat([
  Buffer.from([0, 0, 0, 0x1c]),
  Buffer.from('ftypisom', 'ascii'),
  Buffer.from([0, 0, 2, 0]),
  Buffer.from('isomiso2mp41', 'ascii'),
  Buffer.from([0, 0, 0, 8]),
  Buffer.from('free', 'ascii'),
]);

const made = new Map<string, Promise<{ bytes: Buffer; source: 'ffmpeg' | 'fallback' }>>();

/** One second of 64x64 test pattern as H.264 MP4 (made once per ffmpeg path and process). */
export function makeTestMp4(ffmpeg = 'ffmpeg'): Promise<{ bytes: Buffer; source: 'ffmpeg' | 'fallback' }> {
  let p = made.get(ffmpeg);
  if (!p) {
    p = new Promise((resolve) => {
      const dir = mkdtempSync(join(tmpdir(), 'velmora-kit-video-'));
      const out = join(dir, 'out.mp4');
      const args = ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=64x64:rate=10', '-t', '1', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', out];
      execFile(ffmpeg, args, { timeout: 30_000 }, (err) => {
        let result: { bytes: Buffer; source: 'ffmpeg' | 'fallback' } = { bytes: FALLBACK_MP4, source: 'fallback' };
        if (!err) {
          try {
            const bytes = readFileSync(out);
            if (bytes.length > 0) result = { bytes, source: 'ffmpeg' };
          } catch {
            // keep the fallback
          }
        }
        rmSync(dir, { recursive: true, force: true });
        resolve(result);
      });
    });
    made.set(ffmpeg, p);
  }
  return p;
}

export class VideoService extends ScriptedService<VideoEndpoint, VideoCall> implements KitModule {
  readonly name: string;
  readonly resultOrigin: number;
  /** The served video and whether ffmpeg made it; set once installed. */
  mp4: Buffer = FALLBACK_MP4;
  mp4Source: 'ffmpeg' | 'fallback' = 'fallback';
  readonly tasks = new Map<string, VideoTaskState>();

  private script: Required<VideoScript> = { ...DEFAULT_SCRIPT };
  private readonly ffmpeg: string;
  private api?: ModuleApi;

  constructor(options: VideoOptions = {}) {
    super();
    this.name = options.name ?? 'video';
    this.resultOrigin = options.resultOrigin ?? 1;
    this.ffmpeg = options.ffmpeg ?? 'ffmpeg';
  }

  /** How tasks created from now on behave (unset members keep their defaults). */
  setScript(script: VideoScript): this {
    this.script = { ...DEFAULT_SCRIPT, ...script };
    return this;
  }
  /** The result URL of a task (on the result origin). */
  resultUrl(id: string): string {
    return `${this.api!.kit.origins[this.resultOrigin]}/files/video/${encodeURIComponent(id)}.mp4`;
  }

  reset(): void {
    this.resetScripts();
    this.tasks.clear();
    this.script = { ...DEFAULT_SCRIPT };
  }

  async install(api: ModuleApi): Promise<void> {
    this.api = api;
    while (api.kit.origins.length <= this.resultOrigin) await api.kit.startServer();
    const { bytes, source } = await makeTestMp4(this.ffmpeg);
    this.mp4 = bytes;
    this.mp4Source = source;
    api.route({ method: 'POST', path: '/v1/videos/generations', name: `${this.name}:create.json`, handler: (ctx) => this.serve(ctx, 'create.json', true) });
    api.route({ method: 'POST', path: '/v1/videos', name: `${this.name}:create.multipart`, handler: (ctx) => this.serve(ctx, 'create.multipart', true) });
    api.route({
      method: 'GET',
      prefix: '/v1/videos/',
      name: `${this.name}:task`,
      handler: (ctx) => (/\/content$/.test(ctx.request.path.split('?', 1)[0]!) ? this.serve(ctx, 'content', true) : this.serve(ctx, 'poll', true)),
    });
    api.route({ method: 'GET', prefix: '/files/video/', name: `${this.name}:file`, handler: (ctx) => this.serve(ctx, 'file', false) });
  }

  private async serve(ctx: HandlerContext, endpoint: VideoEndpoint, needsKey: boolean): Promise<Answer> {
    const r = ctx.request;
    const call: VideoCall = { endpoint, requestId: r.id, origin: r.origin, key: bearerKey(r), authorization: r.headers['authorization'] !== undefined, status: 0 };
    this.calls.push(call);
    let answer: Answer;
    try {
      answer = await this.answer(ctx, endpoint, call, needsKey);
    } catch (e) {
      if (!(e instanceof BadRequest)) throw e;
      answer = failures.json(400, e.message);
    }
    call.status = answer.status ?? 200;
    // Gateways stamp every answer with a request id; clients quote it in their failure texts.
    return { ...answer, headers: { 'x-request-id': `req_${r.id}`, ...answer.headers } };
  }

  private async answer(ctx: HandlerContext, endpoint: VideoEndpoint, call: VideoCall, needsKey: boolean): Promise<Answer> {
    const r = ctx.request;
    let json: unknown;
    let form: MultipartRecord | undefined;
    if (endpoint === 'create.json') json = jsonBody(r);
    if (endpoint === 'create.multipart') form = await parseMultipart(r);
    const pathOnly = r.path.split('?', 1)[0]!;
    if (endpoint === 'poll' || endpoint === 'content') {
      call.taskId = decodeURIComponent(pathOnly.slice('/v1/videos/'.length).replace(/\/content$/, ''));
    } else if (endpoint === 'file') {
      call.taskId = decodeURIComponent(pathOnly.slice('/files/video/'.length).replace(/\.mp4$/, ''));
    }
    const scripted = this.failures.take(endpoint, call.key);
    if (scripted) return scripted;
    if (needsKey) {
      if (!call.key) return failures.json(401, 'Missing bearer token in the Authorization header.');
      if (!this.keys.valid(call.key)) return failures.json(401, `Incorrect API key provided: ${maskKey(call.key)}.`, { code: 'invalid_api_key' });
    }
    switch (endpoint) {
      case 'create.json':
        return this.create(r.origin, call, 'json', json);
      case 'create.multipart':
        return this.create(r.origin, call, 'multipart', undefined, form);
      case 'poll':
        return this.poll(call.taskId!);
      case 'content':
        return this.content(call.taskId!);
      case 'file': {
        const task = this.tasks.get(call.taskId!);
        return task ? this.bytes() : failures.json(404, 'file not found');
      }
    }
  }

  private create(origin: string, call: VideoCall, by: 'json' | 'multipart', json?: unknown, form?: MultipartRecord): Answer {
    let model: string | undefined;
    let prompt: string | undefined;
    if (by === 'json') {
      const b = json as Record<string, unknown> | null;
      if (b && typeof b === 'object') {
        model = typeof b.model === 'string' ? b.model : undefined;
        prompt = typeof b.prompt === 'string' ? b.prompt : undefined;
      }
    } else {
      model = formField(form!, 'model');
      prompt = formField(form!, 'prompt');
    }
    if (!model) throw new BadRequest("Missing required parameter: 'model'.");
    if (!prompt) throw new BadRequest("Missing required parameter: 'prompt'.");
    const id = newId('video_');
    const script = this.script;
    const task: VideoTaskState = {
      id,
      createdBy: by,
      model,
      key: call.key,
      script,
      polls: 0,
      contentCalls: 0,
      status: script.pendingStatuses[0] ?? 'queued',
      finished: false,
      resultUrl: this.resultUrl(id),
      json,
      form,
    };
    this.tasks.set(id, task);
    call.taskId = id;
    const created = Math.floor(Date.now() / 1000);
    switch (script.create) {
      case 'data':
        return { json: { code: '200', msg: 'success', data: { task_id: id, status: task.status } } };
      case 'location':
        return { headers: { location: `${origin}/v1/videos/${encodeURIComponent(id)}` }, body: '' };
      case 'inline':
        task.finished = true;
        task.status = script.successStatus;
        return { json: { data: { video_url: task.resultUrl } } };
      case 'id':
        return { json: { id, object: 'video', model, status: task.status, progress: 0, created_at: created } };
    }
  }

  private poll(id: string): Answer {
    const task = this.tasks.get(id);
    if (!task) return failures.json(404, `Video task ${id} was not found.`, { code: 'not_found' });
    const s = task.script;
    const i = task.polls++;
    if (!task.finished && i < s.pendingPolls) {
      task.status = s.pendingStatuses[Math.min(i, s.pendingStatuses.length - 1)] ?? 'queued';
      const progress = Math.round(((i + 1) / (s.pendingPolls + 1)) * 100);
      return { json: { id, object: 'video', model: task.model, status: task.status, progress } };
    }
    task.finished = true;
    if (s.outcome === 'failure') {
      task.status = s.failureStatus;
      return { json: { id, object: 'video', model: task.model, status: task.status, progress: 100, error: { code: 'generation_failed', message: s.failureMessage } } };
    }
    task.status = s.successStatus;
    if (s.result === 'poll-bytes') return this.bytes();
    const done: Record<string, unknown> = { id, object: 'video', model: task.model, status: task.status, progress: 100 };
    if (s.result === 'url') done.video_url = task.resultUrl;
    return { json: done };
  }

  private content(id: string): Answer {
    const task = this.tasks.get(id);
    if (!task) return failures.json(404, `Video task ${id} was not found.`, { code: 'not_found' });
    const notReady = failures.json(409, 'The video is not ready yet.', { code: 'video_not_ready' });
    if (!task.finished || task.script.outcome === 'failure') return notReady;
    if (task.contentCalls++ < task.script.contentConflicts) return notReady;
    return this.bytes();
  }

  private bytes(): Answer {
    return { headers: { 'content-type': 'video/mp4' }, bodyBase64: this.mp4.toString('base64') };
  }
}

const video = new VideoService();
export default video;
