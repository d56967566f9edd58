import { beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../app/i18n';
import {
  ApiHttpError,
  describeRequestError,
  extractErrorMessage,
  httpStatusMessage,
  isKeyFailoverError,
  readJsonResponse,
  ScriptHttpError,
  VideoHttpError,
} from './apiErrors';

beforeAll(() => i18n.changeLanguage('en-US'));

describe('error texts', () => {
  it.each([
    [undefined, ''],
    ['', ''],
    ['{}', ''],
    ['plain words', 'plain words'],
    ['{"msg":"from msg","message":"later"}', 'from msg'],
    [{ message: '', error: { message: 'nested' } }, 'nested'],
    [{ error: 'flat error', detail: 'd' }, 'flat error'],
    [{ detail: '{"message":"json inside"}' }, 'json inside'],
    ['"quoted"', 'quoted'],
    [{ other: 1 }, ''],
    ['<!DOCTYPE html><html><body>' + 'x'.repeat(100), `The service returned an HTML error page (${('<!DOCTYPE html><html><body>' + 'x'.repeat(100)).slice(0, 80)}...)`],
    ['a < b and c > d', 'a < b and c > d'],
  ])('extractErrorMessage(%j) = %j', (body, text) => expect(extractErrorMessage(body)).toBe(text));

  it.each([
    [401, 'Authentication failed.'],
    [403, 'Authentication failed.'],
    [429, 'The request was rate-limited'],
    [404, 'The endpoint was not found (404).'],
    [502, 'Gateway error (502).'],
    [503, 'Service unavailable (503).'],
    [418, 'Request failed (HTTP 418).'],
    [undefined, 'fallback'],
  ])('httpStatusMessage(%j)', (status, start) => expect(httpStatusMessage(status, 'fallback').startsWith(start)).toBe(true));

  it('readJsonResponse names the body message and the status', async () => {
    const failed = await readJsonResponse(new Response('{"error":{"message":"bad size"}}', { status: 400 }), 'f').catch((e: ApiHttpError) => e);
    expect([(failed as ApiHttpError).message, (failed as ApiHttpError).status]).toEqual(['bad size（HTTP 400）', 400]);
    await expect(readJsonResponse(new Response('', { status: 503 }), 'f')).rejects.toThrow('Service unavailable (503).');
    expect(await readJsonResponse(new Response('not json'), 'f')).toBe('not json');
    expect(await readJsonResponse(new Response(''), 'f')).toBeUndefined();
  });

  it.each([
    ['Invalid API key', true],
    ['401', true],
    ['HTTP 4010', false],
    ['no available accounts', true],
    ['No available compatible account', true],
    ['no available video accounts', true],
    ['image generation is not enabled', true],
    ['Videos API is not supported', true],
    ['this group has no video platform', true],
    ['model gpt-x does not exist', true],
    ['model\nnot found', false],
    ['the account is currently unavailable', true],
    ['this key requires an image model', true],
    ['channel has no such model', true],
    ['unsupported model', true],
    ['模型不存在', true],
    ['没有可用的视频账号', true],
    ['无可用的兼容账号', true],
    ['该分组未开启视频', true],
    ['权限不足', true],
    ['internal error', false],
    ['rate limited', false],
    ['timeout', false],
  ])('isKeyFailoverError(%j) = %s', (text, expected) => {
    expect(isKeyFailoverError(new Error(text))).toBe(expected);
    expect(isKeyFailoverError(text)).toBe(expected);
  });

  it.each([
    [new ApiHttpError('Incorrect API key provided: sk-1', 401), true],
    [new ApiHttpError('Forbidden by policy', 403), true],
    [new ApiHttpError('Upstream exploded', 500), false],
  ])('isKeyFailoverError reads the status of a status failure: %s', (error, expected) => {
    expect(isKeyFailoverError(error)).toBe(expected);
  });

  it.each([
    ['the run was cancelled (host text, own signal aborted)', 'Request cancelled', true, 'Request canceled'],
    ['an error named AbortError', Object.assign(new Error('x'), { name: 'AbortError' }), false, 'Request canceled'],
    ['a script client cancel', new ScriptHttpError('canceled', 'ERR_CANCELED'), false, 'Request canceled'],
    ['a host refusal text', 'url not allowed on the configured scope: http://x/', false, 'url not allowed on the configured scope: http://x/'],
    ['an empty text', '', false, 'fallback'],
    ['a value of no kind', 42, false, 'fallback'],
    ['an error whose message is JSON', new Error('{"error":{"message":"inner"}}'), false, 'inner'],
    ['a script network failure', new ScriptHttpError('Network Error', 'ERR_NETWORK'), false, 'Request failed: Network Error'],
    ['a host transport failure', new TypeError('error sending request: Failed to connect to 127.0.0.1 port 9: Couldn\'t connect to server'), false, 'Request failed: error sending request: Failed to connect to 127.0.0.1 port 9: Couldn\'t connect to server'],
    ['a name that does not resolve', new TypeError('error sending request: Could not resolve host: nowhere.invalid'), false, 'Request failed: error sending request: Could not resolve host: nowhere.invalid'],
    ['a web view fetch failure', new TypeError('Load failed'), false, 'Request failed: Load failed'],
    ['a script reply with a body', new ScriptHttpError('x', 'ERR_BAD_RESPONSE', { status: 400, data: { msg: 'bad prompt' } }), false, 'bad prompt'],
    ['a script reply without a body', new ScriptHttpError('x', 'ERR_BAD_RESPONSE', { status: 429, data: '' }), false, 'The request was rate-limited or the quota is insufficient. Try again later.'],
    ['a read status failure keeps its text', new VideoHttpError(502, '<html><body>' + 'y'.repeat(90)), false, null],
  ])('describeRequestError: %s', (_name, error, aborted, text) => {
    const controller = new AbortController();
    if (aborted) controller.abort();
    const described = describeRequestError(error, 'fallback', controller.signal);
    if (text === null) expect(described).toBe((error as Error).message);
    else expect(described).toBe(text);
  });

  it('words a video failure by body, then status', () => {
    expect(new VideoHttpError(400, { code: 4001, msg: 'bad' }).message).toBe('bad（HTTP 400）');
    expect(new VideoHttpError(403, '').message).toMatch(/^Authentication failed/);
    expect(new VideoHttpError(500, undefined).message).toBe('Request failed（HTTP 500）');
    expect(new VideoHttpError(undefined, undefined).message).toBe('Request failed');
  });
});
