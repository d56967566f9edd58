// Streamed text over the Responses API or Gemini's streamGenerateContent (first key only).
import { shellFetch } from '../shell/shellFetch';
import { apiErrorText, httpStatusMessage, throwIfCanceled, toRequestError } from './apiErrors';
import { parseEventData, readEventBlocks } from './eventStream';
import { joinApiUrl, modelScriptOf, pickModelForCapability, requestConfigFor } from './modelRouting';
import { runModelScript } from './modelScript';
import { bearerHeaders, geminiHeaders, geminiImagePart, geminiModelUrl, isRecord, withSystemMessage } from './requestHelpers';
import type { ChatContentPart, ChatMessage, SignalOption } from './requestTypes';
import type { AiConfig, RequestConfig } from './types';

type OnDelta = (textSoFar: string) => void;

function errorOf(value: unknown): string {
  if (!isRecord(value)) return '';
  if (typeof value.msg === 'string' && value.msg) return value.msg;
  if (isRecord(value.error) && typeof value.error.message === 'string' && value.error.message) return value.error.message;
  if (isRecord(value.response) && isRecord(value.response.error) && typeof value.response.error.message === 'string') {
    return value.response.error.message;
  }
  if (value.type === 'error' && typeof value.message === 'string' && value.message) return value.message;
  return '';
}

/** The message of a failed streaming reply. */
export async function readErrorBody(response: Response, fallback: string): Promise<string> {
  const text = (await response.text().catch(() => '')).trim();
  if (!text) return httpStatusMessage(response.status, fallback);
  try {
    const body = JSON.parse(text) as unknown;
    return errorOf(body) || response.statusText || httpStatusMessage(response.status, fallback);
  } catch {
    return text.slice(0, 300);
  }
}

function responsesInput(messages: ChatMessage[]) {
  return messages.map((m) => ({
    role: m.role,
    content:
      typeof m.content === 'string'
        ? m.content
        : m.content.map((p: ChatContentPart) =>
            p.type === 'text' ? { type: 'input_text', text: p.text } : { type: 'input_image', image_url: p.image_url.url },
          ),
  }));
}

function outputTextOf(payload: Record<string, unknown>): string {
  if (typeof payload.output_text === 'string' && payload.output_text) return payload.output_text;
  const texts: string[] = [];
  for (const item of Array.isArray(payload.output) ? payload.output : []) {
    if (!isRecord(item) || item.type !== 'message' || !Array.isArray(item.content)) continue;
    for (const part of item.content) if (isRecord(part) && typeof part.text === 'string') texts.push(part.text);
  }
  return texts.join('');
}

function checkPayload(payload: Record<string, unknown>): void {
  if (typeof payload.code === 'number' && payload.code !== 0) {
    throw new Error(typeof payload.msg === 'string' && payload.msg ? payload.msg : apiErrorText('requestFailed'));
  }
  if (isRecord(payload.error) && typeof payload.error.message === 'string' && payload.error.message) throw new Error(payload.error.message);
}

async function streamResponses(rc: RequestConfig, messages: ChatMessage[], onDelta: OnDelta, signal?: AbortSignal): Promise<string> {
  const body: Record<string, unknown> = { model: rc.model, input: responsesInput(messages) };
  const effort = (rc.reasoningEffort ?? '').trim();
  if (effort && effort !== 'auto') body.reasoning = { effort };
  body.stream = true;
  const response = await shellFetch(joinApiUrl(rc.baseUrl, '/responses'), {
    method: 'POST',
    headers: { ...bearerHeaders(rc, 'application/json'), Accept: 'text/event-stream' },
    body: JSON.stringify(body),
    signal,
  });
  if (!response.ok) throw new Error(await readErrorBody(response, apiErrorText('requestFailed')));
  let text = '';
  let payload: Record<string, unknown> | undefined;
  if (!response.body) {
    const whole = JSON.parse((await response.text()) || '{}') as unknown;
    payload = isRecord(whole) ? whole : {};
  } else {
    let failure = '';
    await readEventBlocks(
      response.body,
      (data) => {
        const event = parseEventData(data);
        if (!isRecord(event)) return;
        failure ||= errorOf(event);
        if (event.type === 'response.output_text.delta' && typeof event.delta === 'string') {
          text += event.delta;
          onDelta(text);
        } else if (event.type === 'response.output_text.done' && typeof event.text === 'string') {
          if (!text) {
            text = event.text;
            onDelta(text);
          }
        } else if (event.type === 'response.completed' && isRecord(event.response)) {
          payload = event.response;
        } else if (Array.isArray(event.output)) {
          payload = event;
        }
      },
      () => {
        if (failure) throw new Error(failure);
      },
    );
  }
  if (!payload) return text;
  checkPayload(payload);
  return text || outputTextOf(payload);
}

function geminiParts(content: ChatMessage['content']) {
  if (typeof content === 'string') return [{ text: content }];
  return content.map((p) => (p.type === 'text' ? { text: p.text } : geminiImagePart(p.image_url.url)));
}

const contentText = (content: ChatMessage['content']) =>
  typeof content === 'string' ? content : content.filter((p) => p.type === 'text').map((p) => (p as { text: string }).text).join('\n');

async function streamGeminiContent(rc: RequestConfig, config: AiConfig, messages: ChatMessage[], onDelta: OnDelta, signal?: AbortSignal) {
  const systemTexts = [(config.systemPrompt ?? '').trim(), ...messages.filter((m) => m.role === 'system').map((m) => contentText(m.content))].filter(
    (s) => s.trim(),
  );
  const body: Record<string, unknown> = {
    contents: messages
      .filter((m) => m.role !== 'system')
      .map((m) => ({ role: m.role === 'assistant' ? 'model' : 'user', parts: geminiParts(m.content) })),
  };
  if (systemTexts.length) body.systemInstruction = { parts: [{ text: systemTexts.join('\n\n') }] };
  const response = await shellFetch(`${geminiModelUrl(rc, 'streamGenerateContent')}?alt=sse`, {
    method: 'POST',
    headers: geminiHeaders(rc),
    body: JSON.stringify(body),
    signal,
  });
  if (!response.ok) throw new Error(await readErrorBody(response, apiErrorText('requestFailed')));
  let text = '';
  const onReply = (reply: unknown) => {
    if (!isRecord(reply)) return;
    if (isRecord(reply.error) && typeof reply.error.message === 'string' && reply.error.message) throw new Error(reply.error.message);
    if (isRecord(reply.promptFeedback) && reply.promptFeedback.blockReason) {
      throw new Error(apiErrorText('geminiRejected', { reason: String(reply.promptFeedback.blockReason) }));
    }
    let added = false;
    for (const candidate of Array.isArray(reply.candidates) ? reply.candidates : []) {
      const parts = isRecord(candidate) && isRecord(candidate.content) && Array.isArray(candidate.content.parts) ? candidate.content.parts : [];
      for (const part of parts) {
        if (isRecord(part) && typeof part.text === 'string' && part.text) {
          text += part.text;
          added = true;
        }
      }
    }
    if (added) onDelta(text);
  };
  if (!response.body) {
    const whole = JSON.parse((await response.text()) || '{}') as unknown;
    for (const reply of Array.isArray(whole) ? whole : [whole]) onReply(reply);
  } else {
    await readEventBlocks(response.body, (data) => onReply(parseEventData(data)));
  }
  return text;
}

export async function generateText(config: AiConfig, messages: ChatMessage[], onDelta: OnDelta, options: SignalOption = {}): Promise<string> {
  const { signal } = options;
  try {
    throwIfCanceled(signal);
    const ref = pickModelForCapability(config, config.model, 'text');
    const rc = requestConfigFor(config, ref);
    const all = withSystemMessage(config, messages);
    const script = modelScriptOf(config, ref);
    let text: string;
    if (script) {
      const result = await runModelScript({ capability: 'text', script, config: rc, messages: all, signal, onDelta });
      text = String(result ?? '').trim();
    } else if (rc.apiFormat === 'gemini') {
      text = await streamGeminiContent(rc, config, messages, onDelta, signal);
    } else {
      text = await streamResponses(rc, all, onDelta, signal);
    }
    throwIfCanceled(signal);
    if (!text.trim()) {
      const empty = apiErrorText('noContent');
      onDelta(empty);
      return empty;
    }
    return text;
  } catch (error) {
    throw toRequestError(error, apiErrorText('requestFailed'), signal);
  }
}
