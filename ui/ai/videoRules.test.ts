import { beforeAll, describe, expect, it } from 'vitest';
import { i18n } from '../app/i18n';
import { describeVideoError, rewriteGatewayError, videoCreateFailureText } from './videoClient';
import { VideoHttpError } from './apiErrors';
import { findTaskId, findTaskStatus, findVideoUrl, isErrorCode, normalizeTaskStatus, taskIdFromLocation, unwrapTaskPayload } from './videoPayload';
import { canonicalVideoModel, videoAspectRatio, videoPixelSize, videoResolutionFor, videoSecondsFor } from './videoSettings';

beforeAll(() => i18n.changeLanguage('en-US'));

describe('video settings', () => {
  it.each([
    ['seedance-2.0', '15', '15'],
    ['seedance25', '15', '10'],
    ['Seedance 2.5 VIP', '15', '30'],
    ['seedance-2.0', '6', '10'],
    ['kling-v2', '', '6'],
    ['kling-v2', 'abc', '6'],
    ['kling-v2', '45', '30'],
    ['kling-v2', '-4', '1'],
    ['kling-v2', '7.9', '7'],
  ])('%s with videoSeconds %j sends %s', (model, seconds, sent) => expect(videoSecondsFor({ videoSeconds: seconds }, model)).toBe(sent));

  it.each([
    ['seedance-2.0', '1080', '720p'],
    ['kling', '2k', '2K'],
    ['kling', 'low', '480p'],
    ['kling', 'Medium', '720p'],
    ['kling', '1080p', '1080p'],
    ['kling', '', '720p'],
  ])('%s with vquality %j asks for %s', (model, vquality, resolution) => expect(videoResolutionFor({ vquality }, model)).toBe(resolution));

  it.each([
    ['auto', undefined, '16:9'],
    ['', '1280x720', '16:9'],
    ['1024x768', '1024x768', '4:3'],
    ['9:16', '720x1280', '9:16'],
    ['3:4', '720x1280', '3:4'],
    ['2.39:1', '1280x720', '2.39:1'],
    ['square', '1280x720', '16:9'],
  ])('size %j → pixels %j, ratio %s', (size, pixels, ratio) => {
    expect(videoPixelSize(size)).toBe(pixels);
    expect(videoAspectRatio(size)).toBe(ratio);
  });

  it.each([
    ['vid::MiniMax-H3-Pro', 'minimax_h3'],
    ['grok-imagine-video', 'grok-video-3'],
    ['grok-video-3.5', 'grok-video-3.5-1015'],
    ['Seedance_2.5-VIP', 'seedance25-vip'],
    ['  veo-3 ', 'veo-3'],
  ])('wire model of %j is %s', (ref, wire) => expect(canonicalVideoModel(ref)).toBe(wire));
});

describe('video payloads', () => {
  it.each([
    [{ id: 'a' }, 'a', undefined, undefined],
    [{ code: '200', msg: 'ok', data: { task_id: 'b', status: 'queued' } }, 'b', undefined, 'queued'],
    [[{ note: 1 }, { data: { taskId: 7, state: 'running' } }], '7', undefined, 'running'],
    [{ output: { done: true, video: { url: 'https://cdn/x.mp4?sig=1' } } }, undefined, 'https://cdn/x.mp4?sig=1', 'completed'],
    [{ result: { files: ['not a url', '/store/v.webm#t'] } }, undefined, '/store/v.webm#t', undefined],
    [{ content: 'data:video/mp4;base64,AAAA' }, undefined, 'data:video/mp4;base64,AAAA', undefined],
  ])('reads %j', (body, id, url, status) => {
    const payload = unwrapTaskPayload(body, 'empty');
    expect(findTaskId(payload)).toBe(id);
    expect(findVideoUrl(payload)).toBe(url);
    expect(findTaskStatus(payload)).toBe(status);
  });

  it.each([
    [{ code: 4001, msg: '参数错误' }, '参数错误'],
    [{ code: 'FAILED', message: 'quota' }, 'quota'],
    [null, 'empty'],
    ['', 'empty'],
  ])('refuses %j', (body, text) => expect(() => unwrapTaskPayload(body, 'empty')).toThrow(text));

  it.each([
    [0, false], [200, false], [500, true], ['200', false], [' OK ', false], ['succeeded', false], ['0042', true], ['000', false], ['E1', true], [null, false], [true, false],
  ])('isErrorCode(%j) = %s', (code, error) => expect(isErrorCode(code)).toBe(error));

  it.each([
    ['SUCCEEDED', 'completed'], ['ready', 'completed'], ['Cancelled', 'failed'], ['rejected', 'failed'], ['in_progress', 'pending'], [undefined, 'pending'],
  ])('status %j is %s', (word, status) => expect(normalizeTaskStatus(word)).toBe(status));

  it.each([
    ['https://h/v1/videos/task%201', 'task 1'],
    ['/v1/videos/generations/abc/content', 'abc'],
    ['https://h/v1/videos/generations', undefined],
    ['https://h/v1/other/abc', undefined],
    [null, undefined],
  ])('location %j gives the task id %j', (location, id) => expect(taskIdFromLocation(location)).toBe(id));
});

describe('video error texts', () => {
  it.each([
    ['no available channel for model seedance20 under group vip', 'Tarnwick 站内分组「vip」没有可调度的 seedance20 渠道账号；请在站内检查该分组的账号绑定、模型权限和可调度状态'],
    ['No available channel for model m1 under group g1  ( Distributor )', 'Tarnwick 站内分组「g1」没有可调度的 m1 渠道账号；请在站内检查该分组的账号绑定、模型权限和可调度状态'],
    ['upstream: no available video accounts now', 'upstream: 所选渠道当前没有可用的视频账号 now'],
    ['Internal Server Error', 'Tarnwick 视频网关内部错误（Internal Server Error）'],
    ['error: Videos API is not supported for this platform', '当前密钥所属分组未开启视频平台，请在 Velmora 后台把该分组配置为 OpenAI/Grok 视频平台并加入视频模型；本次请求未创建任务，不扣费。'],
    ['something else', 'something else'],
  ])('rewrites %j', (text, rewritten) => expect(rewriteGatewayError(text)).toBe(rewritten));

  it.each([
    ['a network failure', new TypeError('error sending request: connection refused'), 'fallback（Request failed: error sending request: connection refused）'],
    ['a network failure without words', new TypeError(''), 'fallback（Request failed）'],
    ['an abort', Object.assign(new Error('x'), { name: 'AbortError' }), 'Request canceled'],
    ['a host refusal text', 'url not allowed on the configured scope: http://a/', 'url not allowed on the configured scope: http://a/'],
    ['a status failure', new VideoHttpError(500, { error: { message: 'internal server error' } }), 'Tarnwick 视频网关内部错误（Internal Server Error）（HTTP 500）'],
    ['nothing', undefined, 'fallback'],
  ])('describeVideoError: %s', (_name, error, text) => expect(describeVideoError(error, 'fallback')).toBe(text));

  it('names the request id only when the service gave one', () => {
    const withId = videoCreateFailureText(new VideoHttpError(400, { msg: 'bad' }, 'req_9'), '渠道A', 'kling', '/v1/videos/generations');
    expect(withId).toBe('视频任务创建失败：所选渠道「渠道A」；模型 kling；接口 POST /v1/videos/generations；原因：bad（HTTP 400）；请求编号 req_9。系统没有改用其他渠道或模型，画布没有收到任务编号。');
    expect(videoCreateFailureText(new Error('x'), 'c', 'm', '/v1/videos')).not.toContain('请求编号');
  });
});
