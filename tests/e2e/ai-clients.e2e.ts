import { createHash } from 'node:crypto';

import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { OpenAiService } from '../server-kit/modules/openai';
import { makeTestMp4 } from '../server-kit/modules/video';
import { channel, configWith } from '../unit/ai-fixtures';
import { AppDriver } from './app';

// The AI clients as the page holds them, inside an async function body run in the page.
const withClients = (body: string) => `const ai = window.__velmoraE2E.aiClients;\n${body}`;

describe('AI clients in the real window', () => {
  let kit: Kit;
  let app: AppDriver;
  const openai = new OpenAiService();

  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: false, modules: [openai] });
    app = await AppDriver.launch({ env: { VELMORA_TEST_CA_FILE: kit.caFile } });
  });
  afterEach(() => kit.reset());
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  const config = (model: string) =>
    configWith([channel({ id: 'loop', baseUrl: `${kit.origin}/v1`, keys: ['sk-bad', 'sk-good'], models: ['gpt-image-2', 'gpt-5.5'] })], {
      model,
      count: '2',
      size: '3:2',
      quality: 'low',
    });

  it('generates images through the host, failing over from a refused key', async () => {
    openai.rejectKey('sk-bad');
    const images = await app.session.evalAsync<string[]>(
      withClients(`const images = await ai.generateImages(args[0], 'a red fox');
        return images.map((i) => i.dataUrl.slice(0, 30) + ':' + i.id.length);`),
      [config('loop::gpt-image-2')],
    );
    expect(images).toEqual(['data:image/png;base64,iVBORw0K:21', 'data:image/png;base64,iVBORw0K:21']);
    const calls = openai.callsTo('images.generations');
    expect(calls.map((c) => [c.key, c.status])).toEqual([
      ['sk-bad', 401],
      ['sk-good', 200],
    ]);
    expect(calls[1].json).toMatchObject({ model: 'gpt-image-2', n: 2, quality: 'low', size: '1248x832', output_format: 'png' });
  });

  it('streams text as it arrives, split inside characters, and reports a cancel as cancelled', async () => {
    openai.setStream({ deltas: ['你好，', '世界！', '🙂', ' streamed'], crlf: true, split: { utf8: true, crlf: true }, delayMs: 5 });
    const streamed = await app.session.evalAsync<{ text: string; deltas: number }>(
      withClients(`let deltas = 0;
        const text = await ai.generateText(args[0], [{ role: 'user', content: 'hi' }], () => deltas++);
        return { text, deltas };`),
      [config('loop::gpt-5.5')],
    );
    expect(streamed).toEqual({ text: '你好，世界！🙂 streamed', deltas: 4 });

    kit.reset();
    openai.setStream({ deltas: ['first'], completed: false, textDone: false, hold: true });
    const cancelled = await app.session.evalAsync<string[]>(
      withClients(`const controller = new AbortController();
        try {
          await ai.generateText(args[0], [{ role: 'user', content: 'hi' }], () => controller.abort(), { signal: controller.signal });
          return ['resolved'];
        } catch (e) { return [e.name, e.message]; }`),
      [config('loop::gpt-5.5')],
    );
    expect(cancelled).toEqual(['AbortError', '请求已取消']);
    const record = await kit.waitForRequest({ path: '/v1/responses' }, { until: 'closed' });
    expect(record.clientClosed).toBe(true);
  });

  it('reads the first and last frame of an MP4 as PNG images', async () => {
    const mp4 = await makeTestMp4();
    kit.route({ method: 'GET', path: '/clip.mp4', answer: { bodyBase64: mp4.bytes.toString('base64'), headers: { 'content-type': 'video/mp4' } } });
    const frames = await app.session.evalAsync<unknown[]>(
      withClients(`const res = await window.__velmoraE2E.shellFetch(args[0]);
        const url = URL.createObjectURL(new Blob([await res.arrayBuffer()], { type: 'video/mp4' }));
        const out = [];
        for (const which of ['first', 'last']) {
          try {
            const png = await ai.readVideoFrame(url, which, 0);
            const bitmap = await createImageBitmap(png);
            const canvas = document.createElement('canvas');
            canvas.width = bitmap.width;
            canvas.height = bitmap.height;
            const context = canvas.getContext('2d');
            context.drawImage(bitmap, 0, 0);
            const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
            let sum = 0;
            for (let i = 0; i < pixels.length; i += 1) sum = (sum * 31 + pixels[i]) >>> 0;
            out.push([png.type, bitmap.width, bitmap.height, sum]);
          } catch (e) { out.push(String(e && e.message || e)); }
        }
        return out;`),
      [kit.url('/clip.mp4')],
    );
    expect(mp4.source).toBe('ffmpeg');
    const [first, last] = frames as [string, number, number, number][];
    expect([first.slice(0, 3), last.slice(0, 3)]).toEqual([
      ['image/png', 64, 64],
      ['image/png', 64, 64],
    ]);
    // The test pattern moves: the last frame is not the first one again.
    expect(first[3]).not.toBe(last[3]);
  });

  it('stores a 20 MiB video result whole, downloaded through the host', async () => {
    // A playable clip followed by a 20 MiB "free" box, which players skip: large, and still a video.
    const clip = (await makeTestMp4()).bytes;
    const padding = Buffer.alloc(20 * 1024 * 1024 + 8);
    padding.writeUInt32BE(padding.length, 0);
    padding.write('free', 4, 'latin1');
    for (let i = 8; i < padding.length; i++) padding[i] = (i * 7919) & 255;
    const video = Buffer.concat([clip, padding]);
    kit.route({ method: 'GET', path: '/result.mp4', answer: { bodyBase64: video.toString('base64'), headers: { 'content-type': 'video/mp4' } } });
    const stored = await app.session.evalAsync<{ bytes: number; mimeType: string; width: number; sha256: string }>(
      withClients(`const media = await ai.storeVideoResult({ url: args[0] });
        const blob = await window.__velmoraE2E.media.MediaStore.getMediaBlob(media.storageKey);
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', await blob.arrayBuffer()));
        return { bytes: media.bytes, mimeType: media.mimeType, width: media.width, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };`),
      [kit.url('/result.mp4')],
    );
    expect(stored).toEqual({ bytes: video.length, mimeType: 'video/mp4', width: 64, sha256: createHash('sha256').update(video).digest('hex') });
  });
});
