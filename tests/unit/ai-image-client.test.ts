import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../../ui/app/i18n';
import { editImages, generateImages } from '../../ui/ai/imageClient';
import { startKit, type Kit } from '../server-kit';
import { failures } from '../server-kit/modules/ai-common';
import { GeminiService } from '../server-kit/modules/gemini';
import { OpenAiService } from '../server-kit/modules/openai';
import { channel, configWith, pngDataUrl } from './ai-fixtures';
import { installKitHost, type KitHost } from './kit-host';

describe('image client against the kit', () => {
  let kit: Kit;
  let host: KitHost;
  const openai = new OpenAiService();
  const gemini = new GeminiService();

  beforeAll(async () => {
    kit = await startKit({ origins: 2, proxy: false, plainHttp: false, modules: [openai, gemini] });
    host = installKitHost(kit);
    await i18n.changeLanguage('en-US');
  });
  afterEach(() => kit.reset());
  afterAll(async () => {
    host.uninstall();
    await kit.close();
  });

  const openAiConfig = (fields = {}, keys = ['sk-a', 'sk-b']) =>
    configWith(
      [
        channel({ id: 'main', baseUrl: kit.origins[0], keys, models: ['gpt-image-2', 'dall-e-3'] }),
        channel({ id: 'other', baseUrl: kit.origins[1], keys: ['sk-other'], models: ['gpt-image-2'] }),
      ],
      { model: 'main::gpt-image-2', ...fields },
    );

  it('sends the generation members in order through the host and returns data URLs', async () => {
    const images = await generateImages(openAiConfig({ count: '2', quality: 'high', size: '16:9', background: 'Transparent', systemPrompt: ' house style ' }), 'a fox');
    expect(images).toHaveLength(2);
    expect(images[0].dataUrl).toMatch(/^data:image\/png;base64,iVBOR/);
    expect(images[0].id).toHaveLength(21);
    const [call] = openai.callsTo('images.generations');
    expect(Object.keys(call.json as object)).toEqual(['model', 'prompt', 'n', 'quality', 'size', 'background', 'output_format']);
    expect(call.json).toEqual({ model: 'gpt-image-2', prompt: 'house style\n\na fox', n: 2, quality: 'high', size: '3840x2160', background: 'transparent', output_format: 'png' });
    expect(host.commands).toContain('fetch_send');
  });

  it('asks for b64_json only from models that are not gpt-image', async () => {
    await generateImages(openAiConfig({ model: 'main::dall-e-3', size: 'auto', quality: 'auto' }), 'x');
    expect(openai.callsTo('images.generations')[0].json).toEqual({ model: 'dall-e-3', prompt: 'x', n: 1, response_format: 'b64_json', output_format: 'png' });
  });

  it.each([
    ['a refused first key fails over to the second', () => openai.rejectKey('sk-a'), ['sk-a', 'sk-b'], null],
    ['a 500 ends the run at the first key', () => openai.fail(failures.json(500, 'internal error'), { times: 1 }), ['sk-a'], 'internal error（HTTP 500）'],
    [
      'a model error on the last key is reported',
      () => openai.fail(failures.json(404, 'model gpt-image-2 does not exist'), { times: 2 }),
      ['sk-a', 'sk-b'],
      'model gpt-image-2 does not exist（HTTP 404）',
    ],
  ] as const)('%s, never leaving the channel', async (_name, script, keysSeen, error) => {
    script();
    const run = generateImages(openAiConfig(), 'x');
    if (error) await expect(run).rejects.toThrow(error);
    else expect(await run).toHaveLength(1);
    expect(openai.callsTo('images.generations').map((c) => c.key)).toEqual(keysSeen);
    expect(kit.requests({ origin: 1 })).toHaveLength(0);
  });

  it.each([
    [{ extra: { code: 0 }, format: 'url' as const }, null],
    [{ body: { code: 1, msg: '余额不足' } }, '余额不足'],
    [{ body: { foo: 1 } }, 'The API returned data in an unknown format (fields: foo). Check model or API compatibility.'],
    [{ body: { data: [] } }, 'The API returned data in an unknown format (fields: data)'],
    [{ body: {} }, 'The API did not return an image'],
  ])('reads the reply shape %j', async (reply, error) => {
    openai.setImageReply(reply);
    const run = generateImages(openAiConfig(), 'x');
    if (error) await expect(run).rejects.toThrow(error);
    else expect((await run)[0].dataUrl).toMatch(new RegExp(`^${kit.origins[0]}/files/openai/.+\\.png$`));
  });

  it('shows a gateway HTML page as a short preview with the status', async () => {
    openai.fail(failures.html(502));
    const error = await generateImages(openAiConfig(), 'x').catch((e: Error) => e);
    expect((error as Error).message).toMatch(/^The service returned an HTML error page \(.{80}\.\.\.\)（HTTP 502）$/s);
  });

  it('fails a size error before anything is sent', async () => {
    await expect(generateImages(openAiConfig({ size: '1000x1000' }), 'x')).rejects.toThrow('multiples of 16');
    expect(kit.requests()).toHaveLength(0);
  });

  it('posts edits as multipart in member order with the form boundary, one image per reference and the mask', async () => {
    await editImages(openAiConfig({ size: '1024x1024', quality: 'low' }), 'blend', [pngDataUrl('one'), pngDataUrl('two')], { ...pngDataUrl('m'), name: 'mask.png' });
    const [call] = openai.callsTo('images.edits');
    expect(call.form!.contentType).toMatch(/^multipart\/form-data; boundary=/);
    expect(call.form!.parts.map((p) => p.name)).toEqual(['model', 'prompt', 'n', 'output_format', 'quality', 'size', 'image', 'image', 'mask']);
    const files = call.form!.parts.filter((p) => p.kind === 'file') as { filename: string; type: string }[];
    expect(files.map((f) => f.filename)).toEqual(['one.png', 'two.png', 'mask.png']);
    const prompt = call.form!.parts.find((p) => p.name === 'prompt') as { value: string };
    expect(prompt.value).toMatch(/^Reference image labels: Image 1, Image 2\.[^\n]*(\r?\n){2}blend$/);
  });

  it('sends Gemini image options as imageConfig, which the service schema accepts, with n parallel calls on the first key', async () => {
    const config = configWith(
      [channel({ id: 'g', baseUrl: kit.origins[0], keys: ['gk-1', 'gk-2'], format: 'gemini', models: ['gemini-3-pro-image-preview'] })],
      { model: 'g::gemini-3-pro-image-preview', size: '1024x1536', quality: 'auto', count: '2', systemPrompt: 'be brief' },
    );
    const images = await generateImages(config, 'a lake');
    expect(images).toHaveLength(2);
    expect(gemini.calls.map((c) => [c.key, c.status, c.version])).toEqual([['gk-1', 200, '/v1beta'], ['gk-1', 200, '/v1beta']]);
    const body = gemini.calls[0].json as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(['contents', 'systemInstruction', 'generationConfig']);
    expect(body.generationConfig).toEqual({ responseModalities: ['TEXT', 'IMAGE'], imageConfig: { aspectRatio: '2:3', imageSize: '1K' } });
  });

  it('refuses a Gemini mask edit with no request', async () => {
    const config = configWith([channel({ id: 'g', baseUrl: kit.origins[0], format: 'gemini', models: ['gemini-2.5-flash-image'] })], { model: 'g::gemini-2.5-flash-image' });
    await expect(editImages(config, 'x', [pngDataUrl()], pngDataUrl('m'))).rejects.toThrow('does not support mask editing');
    expect(kit.requests()).toHaveLength(0);
  });

  it('reports a cancelled run as cancelled, not as a failure', async () => {
    kit.route({ method: 'POST', path: '/v1/images/generations', answer: { json: {}, delayMs: 3000 } });
    const controller = new AbortController();
    const run = generateImages(openAiConfig(), 'x', { signal: controller.signal });
    await kit.waitForRequest({ path: '/v1/images/generations' });
    controller.abort();
    const error = (await run.catch((e: Error) => e)) as Error;
    expect([error.name, error.message]).toEqual(['AbortError', 'Request canceled']);
  });

  it("shows the host's refusal text as it is", async () => {
    const config = configWith([channel({ id: 'p', baseUrl: 'http://127.0.0.1:9', models: ['gpt-image-2'] })], { model: 'p::gpt-image-2' });
    await expect(generateImages(config, 'x')).rejects.toThrow('url not allowed on the configured scope: http://127.0.0.1:9/v1/images/generations');
  });
});
