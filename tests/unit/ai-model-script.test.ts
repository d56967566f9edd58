import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { generateImages } from '../../ui/ai/imageClient';
import { normalizeGatewayModels } from '../../ui/ai/modelRouting';
import {
  normalizeScriptAudio,
  normalizeScriptImages,
  normalizeScriptVideo,
  runModelScript,
  scriptParameterNames,
  scriptVideoResults,
  setScriptFetch,
} from '../../ui/ai/modelScript';
import { generateText } from '../../ui/ai/textClient';
import type { RequestConfig } from '../../ui/ai/types';
import { createVideoTask, pollVideoTask } from '../../ui/ai/videoClient';
import { i18n } from '../../ui/app/i18n';
import { startKit, type Kit } from '../server-kit';
import { channel, configWith, pngDataUrl } from './ai-fixtures';
import { kitFetch } from './kit-fetch';

describe('request scripts', () => {
  let kit: Kit;

  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: false });
    setScriptFetch((input, init) => kitFetch(kit, input, init));
    await i18n.changeLanguage('en-US');
  });
  afterEach(() => kit.reset());
  afterAll(async () => {
    setScriptFetch(null);
    await kit.close();
  });

  const requestConfig = (fields: Partial<RequestConfig> = {}): RequestConfig =>
    ({ ...configWith([]), model: 'm1', baseUrl: kit.origin, apiKey: 'sk-script', systemPrompt: 'sys', reasoningEffort: 'high', ...fields }) as RequestConfig;
  const run = (script: string, fields: Partial<Parameters<typeof runModelScript>[0]> = {}) =>
    runModelScript({ capability: 'text', script, config: requestConfig(), ...fields });

  it('receives the fifteen named values in order', async () => {
    const controller = new AbortController();
    const seen: string[] = [];
    const result = (await run(
      `onDelta('partial'); return [prompt, images, messages, params, model, baseUrl, apiKey, systemPrompt, reasoningEffort,
        typeof http.post, typeof request, typeof poll, typeof sleep, signal.aborted, typeof onDelta, arguments.length];`,
      { prompt: 'p', images: ['data:x'], messages: [{ role: 'user', content: 'm' }], params: { size: '1:1' }, signal: controller.signal, onDelta: (t) => seen.push(t) },
    )) as unknown[];
    expect(result).toEqual(['p', ['data:x'], [{ role: 'user', content: 'm' }], { size: '1:1' }, 'm1', kit.origin, 'sk-script', 'sys', 'high', 'function', 'function', 'function', 'function', false, 'function', 15]);
    expect(seen).toEqual(['partial']);
    expect(scriptParameterNames).toHaveLength(15);
  });

  it.each([
    ['strict mode', 'undeclaredName = 1; return 1;', 'Model request script failed: undeclaredName is not defined'],
    ['a thrown text', "throw 'nope';", 'Model request script failed: nope'],
    ['a syntax error', 'return (;', /^Model request script failed: /],
  ])('wraps %s', async (_name, script, text) => {
    await expect(run(script)).rejects.toThrow(text);
  });

  it('lets an abort through unchanged, also from sleep', async () => {
    const thrown = await run("const e = new Error('stop'); e.name = 'AbortError'; throw e;").catch((e: Error) => e);
    expect([(thrown as Error).name, (thrown as Error).message]).toEqual(['AbortError', 'stop']);
    const controller = new AbortController();
    const sleeping = run('await sleep(60000); return 1;', { signal: controller.signal }).catch((e: Error) => e);
    controller.abort();
    expect(((await sleeping) as Error).name).toBe('AbortError');
  });

  it.each([
    ['0', [0], 1],
    ['an empty text', [''], 1],
    ['nothing, false, then a value', [undefined, false, null, 'done'], 4],
  ])('poll ends on %s', async (_name, checks, calls) => {
    const result = (await run(
      `let n = 0; const checks = params.checks; const v = await poll(() => n++, (i) => checks[i], { intervalMs: 1 }); return [v, n];`,
      { params: { checks } },
    )) as unknown[];
    expect(result).toEqual([checks.at(-1) ?? null, calls]);
  });

  it('poll gives up at its deadline', async () => {
    await expect(run('return poll(() => 1, () => false, { intervalMs: 5, timeoutMs: 20 });')).rejects.toThrow(
      'Model request script failed: Plugin polling timed out. Check the request script or try again later.',
    );
  });

  it('http posts JSON under /v1 with the key, the query and caller headers last', async () => {
    kit.route({ method: 'POST', prefix: '/v1/jobs', answer: { json: { ok: true } } });
    const result = await run(`return http.post('jobs', { a: 1 }, { params: { page: 2 }, headers: { 'X-Extra': 'y', Authorization: 'Bearer override' } });`);
    expect(result).toEqual({ ok: true });
    const [req] = kit.requests();
    expect(req.path).toBe('/v1/jobs?page=2');
    expect([req.headers['content-type'], req.headers.authorization, req.headers['x-extra']]).toEqual(['application/json', 'Bearer override', 'y']);
    expect(JSON.parse(req.body.toString())).toEqual({ a: 1 });
  });

  it('request resolves a relative URL under the base with /v1 inserted and adds no headers', async () => {
    kit.route({ method: 'GET', path: '/v1/status', answer: { body: 'plain' } });
    expect(await run(`return request({ url: '/status', responseType: 'text' });`)).toBe('plain');
    expect(kit.requests()[0].headers.authorization).toBeUndefined();
    expect(await run('return http.url("a/b");')).toBe(`${kit.origin}/v1/a/b`);
    expect(await run(`return http.url('${kit.origin}/x');`)).toBe(`${kit.origin}/x`);
  });

  it('a failed script request names its status in the script failure', async () => {
    kit.route({ method: 'GET', path: '/v1/boom', answer: { status: 400, json: { msg: 'bad' } } });
    await expect(run(`return http.get('/boom');`)).rejects.toThrow('Model request script failed: Request failed with status code 400');
  });

  it.each([
    [[{ url: 'https://x/a.png' }, '', { b64_json: 'QUJD' }], ['https://x/a.png', 'data:image/png;base64,QUJD']],
    ['data:image/png;base64,AA', ['data:image/png;base64,AA']],
    [{ dataUrl: 'data:d', url: 'https://u' }, ['data:d']],
  ])('reads images from %j', (result, urls) => expect(normalizeScriptImages(result)).toEqual(urls));

  it('fails when a script gives no images, audio or video', async () => {
    expect(() => normalizeScriptImages([{}, ''])).toThrow('The model request script did not return any images');
    await expect(normalizeScriptAudio({}, 'mp3')).rejects.toThrow('The model request script did not return audio');
    await expect(normalizeScriptAudio('data:audio/wav', 'wav')).rejects.toThrow('did not return audio');
    expect(() => normalizeScriptVideo({ foo: 1 })).toThrow('The model request script did not return a video');
  });

  it.each([
    ['bare base64 for wav', 'UklGRg==', 'wav', 'audio/wav', 'RIFF'],
    ['a data URL without a type', 'data:;base64,SUQz', 'mp3', 'audio/mpeg', 'ID3'],
    ['a percent-encoded data URL', 'data:audio/ogg,hi%20there', 'mp3', 'audio/ogg', 'hi there'],
    ['a record with b64_json', { b64_json: 'SUQz' }, 'flac', 'audio/flac', 'ID3'],
    ['an untyped blob', new Blob(['raw'], { type: 'application/octet-stream' }), 'opus', 'audio/opus', 'raw'],
  ])('reads audio from %s', async (_name, result, format, type, text) => {
    const blob = await normalizeScriptAudio(result, format);
    expect([blob.type, await blob.text()]).toEqual([type, text]);
  });

  it.each([
    ['https://v/x.mp4', { url: 'https://v/x.mp4', mimeType: 'video/mp4' }],
    [{ video_url: 'https://v/y.mp4' }, { url: 'https://v/y.mp4', mimeType: 'video/mp4' }],
    [{ result_url: ' https://v/z ' }, { url: 'https://v/z', mimeType: 'video/mp4' }],
  ])('reads a video from %j', (result, video) => expect(normalizeScriptVideo(result)).toEqual(video));

  it('runs in place of the built-in image, text and video requests', async () => {
    const script = (body: string) => ({ name: 'scripted-image', capability: 'image' as const, script: body });
    const imageConfig = configWith([channel({ id: 's', baseUrl: kit.origin, keys: ['k1', 'k2'], models: [script('return [{ b64_json: apiKey }, prompt];')] })], {
      model: 's::scripted-image',
      systemPrompt: 'style',
    });
    const images = await generateImages(imageConfig, 'cat');
    expect(images.map((i) => i.dataUrl)).toEqual(['data:image/png;base64,k1', 'style\n\ncat']);

    const textConfig = configWith([channel({ id: 't', baseUrl: kit.origin, models: [{ name: 'gpt-5.5', capability: 'text', script: "onDelta('x'); return '  ';" }] })], { model: 't::gpt-5.5' });
    const deltas: string[] = [];
    expect(await generateText(textConfig, [{ role: 'user', content: 'hi' }], (t) => deltas.push(t))).toBe('No content returned');
    expect(deltas).toEqual(['x', 'No content returned']);

    const videoConfig = configWith([channel({ id: 'v', baseUrl: kit.origin, models: [{ name: 'kling-v2', capability: 'video', script: 'return { url: `https://v/${params.seconds}-${images.length}.mp4` };' }] })], {
      model: 'v::kling-v2',
      videoSeconds: '8',
    });
    const task = await createVideoTask(videoConfig, 'go', [pngDataUrl()]);
    expect(task).toMatchObject({ provider: 'plugin', model: 'v::kling-v2', result: { url: 'https://v/8-1.mp4' } });
    expect(await pollVideoTask(videoConfig, { ...task, result: undefined })).toEqual({ status: 'completed', result: { url: 'https://v/8-1.mp4', mimeType: 'video/mp4' } });
    scriptVideoResults.clear();
    expect(await pollVideoTask(videoConfig, { ...task, result: undefined })).toEqual({ status: 'failed', error: 'The plugin video task has expired. Generate it again.' });
    expect(kit.requests()).toHaveLength(0);
  });

  it('never takes a script from a gateway model entry', () => {
    expect(normalizeGatewayModels([{ name: 'gpt-image-2', capability: 'image', script: 'return 1' }])).toEqual([{ name: 'gpt-image-2', capability: 'image' }]);
  });
});
