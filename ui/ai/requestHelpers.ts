// Addresses, headers and prompt joining shared by the image, text and video clients.
import type { ChatMessage } from './requestTypes';
import type { AiConfig, RequestConfig } from './types';

export function bearerHeaders(config: Pick<RequestConfig, 'apiKey'>, contentType?: string): Record<string, string> {
  const headers: Record<string, string> = { Authorization: `Bearer ${config.apiKey}` };
  if (contentType) headers['Content-Type'] = contentType;
  return headers;
}

export function geminiHeaders(config: Pick<RequestConfig, 'apiKey'>): Record<string, string> {
  return { 'x-goog-api-key': config.apiKey, 'Content-Type': 'application/json' };
}

export function geminiBaseUrl(config: Pick<RequestConfig, 'baseUrl'>): string {
  const base = config.baseUrl.trim().replace(/\/+$/, '');
  return /\/v1(beta)?$/i.test(base) ? base : `${base}/v1beta`;
}

export function geminiModelUrl(config: Pick<RequestConfig, 'baseUrl' | 'model'>, method = 'generateContent'): string {
  const model = config.model.trim().replace(/^models\//, '');
  return `${geminiBaseUrl(config)}/models/${encodeURIComponent(model)}:${method}`;
}

export function withSystemPrompt(config: Pick<AiConfig, 'systemPrompt'>, prompt: string): string {
  const system = (config.systemPrompt ?? '').trim();
  return system ? `${system}\n\n${prompt}` : prompt;
}

export function withSystemMessage(config: Pick<AiConfig, 'systemPrompt'>, messages: ChatMessage[]): ChatMessage[] {
  const system = (config.systemPrompt ?? '').trim();
  return system ? [{ role: 'system', content: system }, ...messages] : messages;
}

/** A Gemini part for an image address: inline bytes for a base64 data URL, else a file reference. */
export function geminiImagePart(url: string): Record<string, unknown> {
  const inline = /^data:([^;,]+);base64,(.*)$/is.exec(url.trim());
  if (inline) return { inlineData: { mimeType: inline[1], data: inline[2] } };
  return { fileData: { fileUri: url, mimeType: 'image/png' } };
}

export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function sameOrigin(a: string, b: string): boolean {
  try {
    return new URL(a).origin === new URL(b).origin;
  } catch {
    return false;
  }
}

/** The body as a blob typed by the reply's content type (a host-carried reply may leave the blob untyped). */
export async function responseBlob(response: Response): Promise<Blob> {
  const blob = await response.blob();
  const type = (response.headers.get('content-type') ?? '').split(';')[0].trim();
  return blob.type || !type ? blob : new Blob([blob], { type });
}
