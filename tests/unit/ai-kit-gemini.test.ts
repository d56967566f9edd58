import { createParser } from 'eventsource-parser';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startKit, type Kit } from '../server-kit';
import { GeminiService } from '../server-kit/modules/gemini';
import { kitFetch, readPieces } from './kit-fetch';

interface GeminiReplyBody {
  candidates?: { content: { parts: { text?: string; inlineData?: { mimeType: string; data: string }; inline_data?: { mime_type: string; data: string } }[] }; finishReason?: string }[];
  promptFeedback?: { blockReason: string };
  error?: { code: number; message: string; status: string; details?: { reason?: string }[] };
}

const imageRequest = (generationConfig: unknown) => ({
  contents: [{ role: 'user', parts: [{ text: 'a lighthouse at dusk' }, { inlineData: { mimeType: 'image/png', data: 'iVBORw0KGgo=' } }] }],
  systemInstruction: { parts: [{ text: 'photorealistic' }] },
  generationConfig,
});

describe('Gemini emulation', () => {
  let kit: Kit;
  const gemini = new GeminiService();
  const call = async (path: string, body: unknown, headers: Record<string, string> = { 'x-goog-api-key': 'AIza-test' }) => {
    const res = await kitFetch(kit, kit.url(path), { method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body: JSON.stringify(body) });
    return { status: res.status, body: (await res.json()) as GeminiReplyBody };
  };

  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: false, modules: [gemini] });
  });
  afterEach(() => kit.reset());
  afterAll(() => kit.close());

  it('generates an image part for generationConfig.imageConfig, key in the header', async () => {
    const { status, body } = await call(
      '/v1beta/models/gemini-3-pro-image-preview:generateContent',
      imageRequest({ responseModalities: ['TEXT', 'IMAGE'], imageConfig: { aspectRatio: '2:3', imageSize: '2K' } }),
    );
    expect(status).toBe(200);
    const parts = body.candidates![0]!.content.parts;
    const image = parts.find((p) => p.inlineData)!.inlineData!;
    expect(image.mimeType).toBe('image/png');
    expect(Buffer.from(image.data, 'base64').subarray(1, 4).toString('ascii')).toBe('PNG');
    expect(body.candidates![0]!.finishReason).toBe('STOP');
    expect(gemini.calls[0]).toMatchObject({ method: 'generateContent', model: 'gemini-3-pro-image-preview', version: '/v1beta', key: 'AIza-test', keySource: 'header' });
  });

  it.each([
    ['responseFormat (not a field of the service)', { responseModalities: ['IMAGE'], responseFormat: { image: { aspectRatio: '1:1' } } }, 'Unknown name "responseFormat" at \'generation_config\': Cannot find field.'],
    ['an aspect ratio the models do not offer', { imageConfig: { aspectRatio: '7:3' } }, 'Unsupported aspect ratio: 7:3'],
    ['an unknown imageConfig member', { imageConfig: { aspect_ratio: '1:1', quality: 'hd' } }, 'Unknown name "quality" at \'generation_config.image_config\''],
    ['an unknown modality', { responseModalities: ['PICTURE'] }, 'response_modalities[0]'],
  ])('refuses %s with the service 400 INVALID_ARGUMENT', async (_name, generationConfig, message) => {
    const { status, body } = await call('/v1beta/models/gemini-2.5-flash-image:generateContent', imageRequest(generationConfig));
    expect([status, body.error!.status, body.error!.code]).toEqual([400, 'INVALID_ARGUMENT', 400]);
    expect(body.error!.message).toContain(message);
  });

  it('checks contents and parts against the schema', async () => {
    const bad = [
      { contents: [] },
      { contents: [{ role: 'assistant', parts: [{ text: 'x' }] }] },
      { contents: [{ parts: [{ image: 'x' }] }] },
      { contents: [{ parts: [{ inlineData: { mimeType: 'image/png', data: 'not base64!' } }] }] },
    ];
    for (const body of bad) expect((await call('/v1beta/models/gemini-2.5-flash:generateContent', body)).status).toBe(400);
    expect((await call('/v1/models/gemini-2.5-flash:generateContent', { contents: [{ parts: [{ text: 'ok' }] }] })).status).toBe(200);
  });

  it('streams text as server-sent events with CRLF separators, key in the query, pieces cut inside characters', async () => {
    const text = '流式回答：Grüße 🙂 end';
    gemini.setReply({ text }).setStream({ pieces: 4, split: { utf8: true }, delayMs: 1 });
    const res = await kitFetch(kit, kit.url('/v1beta/models/gemini-2.5-flash:streamGenerateContent?alt=sse&key=AIza-q'), {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ contents: [{ role: 'user', parts: [{ text: 'hi' }] }] }),
    });
    expect([res.status, res.headers.get('content-type')]).toEqual([200, 'text/event-stream']);
    const pieces = await readPieces(res);
    expect(Buffer.concat(pieces).toString('utf8')).toMatch(/^data: \{.*\}\r\n\r\ndata: /s);
    const objects: GeminiReplyBody[] = [];
    const parser = createParser({ onEvent: (e) => objects.push(JSON.parse(e.data) as GeminiReplyBody) });
    const decoder = new TextDecoder();
    for (const p of pieces) parser.feed(decoder.decode(p, { stream: true }));
    expect(objects.map((o) => o.candidates![0]!.content.parts[0]!.text).join('')).toBe(text);
    expect(objects.at(-1)!.candidates![0]!.finishReason).toBe('STOP');
    expect(gemini.calls[0]).toMatchObject({ method: 'streamGenerateContent', alt: 'sse', keySource: 'query', key: 'AIza-q' });
  });

  it('streams a JSON array without alt=sse', async () => {
    gemini.setReply({ text: 'abc' }).setStream({ deltas: ['a', 'b', 'c'] });
    const res = await kitFetch(kit, kit.url('/v1beta/models/gemini-2.5-flash:streamGenerateContent'), {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-goog-api-key': 'k' },
      body: JSON.stringify({ contents: [{ parts: [{ text: 'hi' }] }] }),
    });
    const list = (await res.json()) as GeminiReplyBody[];
    expect(list.map((o) => o.candidates![0]!.content.parts[0]!.text)).toEqual(['a', 'b', 'c']);
  });

  it('blocks a prompt, refuses missing and invalid keys, and answers snake_case when asked', async () => {
    const path = '/v1beta/models/gemini-2.5-flash-image:generateContent';
    const req = imageRequest({ responseModalities: ['IMAGE'] });
    gemini.setReply({ blockReason: 'PROHIBITED_CONTENT' });
    const blocked = await call(path, req);
    expect([blocked.status, blocked.body.promptFeedback, blocked.body.candidates]).toEqual([200, { blockReason: 'PROHIBITED_CONTENT' }, undefined]);

    gemini.setReply({ snakeCase: true, images: 2, caption: null });
    const snake = await call(path, req);
    expect(snake.body.candidates![0]!.content.parts.map((p) => p.inline_data!.mime_type)).toEqual(['image/png', 'image/png']);

    const none = await call(path, req, {});
    expect([none.status, none.body.error!.status]).toEqual([403, 'PERMISSION_DENIED']);
    gemini.rejectKey('AIza-bad');
    const invalid = await call(path, req, { 'x-goog-api-key': 'AIza-bad' });
    expect([invalid.status, invalid.body.error!.message, invalid.body.error!.details![0]!.reason]).toEqual([400, 'API key not valid. Please pass a valid API key.', 'API_KEY_INVALID']);
  });
});
