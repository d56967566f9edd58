// Reads a response body as text without ever holding more than a byte limit of it: a server
// that announces or sends more is cut off as soon as the limit is passed.

export class BodyTooLargeError extends Error {}

export async function readBoundedText(response: Response, limitBytes: number, tooLarge: () => string): Promise<string> {
  const announced = Number(response.headers.get('content-length'));
  if (Number.isFinite(announced) && announced > limitBytes) {
    void response.body?.cancel().catch(() => undefined);
    throw new BodyTooLargeError(tooLarge());
  }
  if (!response.body) return '';
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let received = 0;
  let text = '';
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (received > limitBytes) {
      void reader.cancel().catch(() => undefined);
      throw new BodyTooLargeError(tooLarge());
    }
    text += decoder.decode(value, { stream: true });
  }
  return text + decoder.decode();
}
