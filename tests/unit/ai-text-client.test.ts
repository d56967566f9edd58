import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { generateText } from '../../ui/ai/textClient';
import { i18n } from '../../ui/app/i18n';
import { startKit, type Kit } from '../server-kit';
import { failures } from '../server-kit/modules/ai-common';
import { GeminiService } from '../server-kit/modules/gemini';
import { OpenAiService } from '../server-kit/modules/openai';
import { channel, configWith } from './ai-fixtures';
import { installKitHost, type KitHost } from './kit-host';

describe('text client against the kit', () => {
  let kit: Kit;
  let host: KitHost;
  const openai = new OpenAiService();
  const gemini = new GeminiService();

  beforeAll(async () => {
    kit = await startKit({ proxy: false, plainHttp: false, modules: [openai, gemini] });
    host = installKitHost(kit);
    await i18n.changeLanguage('en-US');
  });
  afterEach(() => kit.reset());
  afterAll(async () => {
    host.uninstall();
    await kit.close();
  });

  const openAiConfig = (fields = {}) =>
    configWith([channel({ id: 'c', baseUrl: `${kit.origin}/v1/`, keys: ['sk-a', 'sk-b'], models: ['gpt-5.5'] })], { model: 'c::gpt-5.5', ...fields });
  const geminiConfig = (fields = {}) =>
    configWith([channel({ id: 'g', baseUrl: kit.origin, format: 'gemini', models: ['gemini-2.5-flash'] })], { model: 'g::gemini-2.5-flash', ...fields });

  const text = '流式输出：你好，世界！🙂 done';
  it.each([
    ['LF, whole chunks', {}],
    ['chunks cut inside UTF-8 characters and between CR and LF', { crlf: true, split: { utf8: true, crlf: true } }],
    ['a closing [DONE] line, no event lines', { doneLine: true, eventLines: false }],
  ])('streams /responses: %s', async (_name, framing) => {
    openai.setStream({ text, pieces: 6, ...framing });
    const seen: string[] = [];
    const result = await generateText(openAiConfig({ systemPrompt: 'short', reasoningEffort: 'high' }), [{ role: 'user', content: 'hi' }], (t) => seen.push(t));
    expect(result).toBe(text);
    expect(seen).toHaveLength(6);
    expect(seen.at(-1)).toBe(text);
    expect(seen.every((s, i) => i === 0 || s.startsWith(seen[i - 1]))).toBe(true);
    const [call] = openai.callsTo('responses');
    expect(call.key).toBe('sk-a');
    expect(call.json).toEqual({
      model: 'gpt-5.5',
      input: [
        { role: 'system', content: 'short' },
        { role: 'user', content: 'hi' },
      ],
      reasoning: { effort: 'high' },
      stream: true,
    });
    expect(kit.requests()[0].headers.accept).toBe('text/event-stream');
  });

  it('delivers a final delta that has no blank line after it', async () => {
    const delta = (d: string) => ({ type: 'response.output_text.delta', delta: d });
    openai.setStream({ events: [delta('你好'), delta('，世界🙂')], crlf: true, noFinalBlankLine: true, split: { utf8: true, crlf: true } });
    const seen: string[] = [];
    expect(await generateText(openAiConfig(), [{ role: 'user', content: 'x' }], (t) => seen.push(t))).toBe('你好，世界🙂');
    expect(seen).toEqual(['你好', '你好，世界🙂']);
  });

  it('maps image parts and leaves reasoning out for auto', async () => {
    await generateText(
      openAiConfig({ reasoningEffort: 'auto' }),
      [{ role: 'user', content: [{ type: 'text', text: 'what is this' }, { type: 'image_url', image_url: { url: 'data:image/png;base64,AAAA' } }] }],
      () => {},
    );
    expect(openai.callsTo('responses')[0].json).toEqual({
      model: 'gpt-5.5',
      input: [{ role: 'user', content: [{ type: 'input_text', text: 'what is this' }, { type: 'input_image', image_url: 'data:image/png;base64,AAAA' }] }],
      stream: true,
    });
  });

  it('gives noContent for an empty answer, as the result and once through onDelta', async () => {
    openai.setStream({ events: [{ type: 'response.created' }, '[DONE]'] });
    const seen: string[] = [];
    expect(await generateText(openAiConfig(), [{ role: 'user', content: 'x' }], (t) => seen.push(t))).toBe('No content returned');
    expect(seen).toEqual(['No content returned']);
  });

  it.each([
    ['a failure event mid-stream', () => openai.setStream({ deltas: ['a', 'b'], failMessage: 'quota exhausted' }), 'quota exhausted'],
    ['a JSON error status', () => openai.fail(failures.json(401, 'Invalid API key')), 'Invalid API key'],
    ['an empty error status', () => openai.fail(failures.empty(503)), 'Service unavailable (503). Try again later.'],
    ['a text error status, cut to 300 characters', () => openai.fail(failures.text(500, 'x'.repeat(400))), 'x'.repeat(300)],
  ])('fails on %s without trying another key', async (_name, script, message) => {
    script();
    const error = (await generateText(openAiConfig(), [{ role: 'user', content: 'x' }], () => {}).catch((e: Error) => e)) as Error;
    expect(error.message).toBe(message);
    expect(openai.callsTo('responses')).toHaveLength(1);
  });

  it('aborting a held stream reports cancellation and closes the connection', async () => {
    openai.setStream({ deltas: ['first '], completed: false, textDone: false, hold: true });
    const controller = new AbortController();
    const seen: string[] = [];
    const run = generateText(openAiConfig(), [{ role: 'user', content: 'x' }], (t) => {
      seen.push(t);
      controller.abort();
    }, { signal: controller.signal });
    const error = (await run.catch((e: Error) => e)) as Error;
    expect([error.name, error.message]).toEqual(['AbortError', 'Request canceled']);
    expect(seen).toEqual(['first ']);
    await kit.waitForRequest({ path: '/v1/responses' }, { until: 'closed' });
  });

  it.each([
    ['CRLF separators', {}],
    ['split characters and no final blank line', { split: { utf8: true, crlf: true }, noFinalBlankLine: true }],
  ])('streams Gemini server-sent events: %s', async (_name, framing) => {
    gemini.setStream({ deltas: ['你好', '，', '世界🙂'], ...framing });
    const seen: string[] = [];
    const result = await generateText(
      geminiConfig({ systemPrompt: 'be kind' }),
      [
        { role: 'system', content: 'answer in Chinese' },
        { role: 'user', content: 'hi' },
        { role: 'assistant', content: 'hello' },
        { role: 'user', content: 'again' },
      ],
      (t) => seen.push(t),
    );
    expect(result).toBe('你好，世界🙂');
    expect(seen).toEqual(['你好', '你好，', '你好，世界🙂']);
    const [call] = gemini.calls;
    expect([call.method, call.alt, call.status]).toEqual(['streamGenerateContent', 'sse', 200]);
    expect(call.json).toEqual({
      contents: [
        { role: 'user', parts: [{ text: 'hi' }] },
        { role: 'model', parts: [{ text: 'hello' }] },
        { role: 'user', parts: [{ text: 'again' }] },
      ],
      systemInstruction: { parts: [{ text: 'be kind\n\nanswer in Chinese' }] },
    });
  });

  it('reports a Gemini block reason', async () => {
    gemini.setReply({ blockReason: 'SAFETY' });
    kit.route({ prefix: '/v1beta/models/gemini-2.5-flash:streamGenerateContent', answer: { headers: { 'content-type': 'text/event-stream' }, chunks: ['data: {"promptFeedback":{"blockReason":"SAFETY"}}\r\n\r\n'] } });
    await expect(generateText(geminiConfig(), [{ role: 'user', content: 'x' }], () => {})).rejects.toThrow('Gemini rejected the request: SAFETY');
  });
});
