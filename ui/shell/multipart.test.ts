import { describe, expect, it } from 'vitest';

import { encodeFormData } from './multipart';

describe('encodeFormData', () => {
  it('reads back as the same form through the standard parser', async () => {
    const form = new FormData();
    form.append('model', 'gpt-image-1');
    form.append('prompt', 'line one\nline "two"');
    form.append('image[]', new File([new Uint8Array([0, 1, 2, 255])], '参考 1.png', { type: 'image/png' }));
    form.append('mask', new Blob([new Uint8Array([9])]));
    const { bytes, contentType } = await encodeFormData(form, 'XyZ');
    expect(contentType).toBe('multipart/form-data; boundary=XyZ');
    const parsed = await new Response(bytes, { headers: { 'content-type': contentType } }).formData();
    expect([...parsed.keys()]).toEqual(['model', 'prompt', 'image[]', 'mask']);
    expect(parsed.get('prompt')).toBe('line one\r\nline "two"');
    const image = parsed.get('image[]') as File;
    expect(image.type).toBe('image/png');
    expect([...new Uint8Array(await image.arrayBuffer())]).toEqual([0, 1, 2, 255]);
    expect((parsed.get('mask') as File).name).toBe('blob');
  });
});
