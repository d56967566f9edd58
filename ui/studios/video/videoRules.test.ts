import { describe, expect, it } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import { testChannel } from '../../ai/testChannels';
import type { AiConfig } from '../../ai/types';
import type { StudioReference } from '../../canvas-model/generationLogs';
import type { StoredMedia } from '../../canvas-model/types';
import { addClipboardImages, addReferenceFiles } from './videoReferences';
import { clampStudioVideoSeconds, prepareVideoRequest, studioVideoConfig } from './videoRules';

const config = (over: Partial<AiConfig> = {}): AiConfig => ({
  ...defaultAiConfig(),
  channels: [testChannel('ch', 'Studio', ['seedance-2.0']), testChannel('q', 'Economy 量化', ['seedance-2.0'], 'quantized')],
  ...over,
});

describe('video seconds', () => {
  it.each([
    ['-1', '-1'],
    [' -1 ', '-1'],
    ['0', '6'],
    ['', '6'],
    ['abc', '6'],
    ['25', '20'],
    ['2.7', '2'],
    ['0.4', '1'],
    ['-3', '1'],
  ])('%j becomes %j', (given, sent) => {
    expect(clampStudioVideoSeconds(given)).toBe(sent);
    expect(studioVideoConfig(config({ videoSeconds: given }), 'ch::seedance-2.0').videoSeconds).toBe(sent);
  });

  it.each(['-1', '3', '25', ''])('a quantized channel always sends 10 (given %j)', (given) => {
    expect(studioVideoConfig(config({ videoSeconds: given }), 'q::seedance-2.0').videoSeconds).toBe('10');
  });
});

describe('video request configuration', () => {
  it.each([
    ['16:9', '1280x720'],
    ['1:1', '1280x720'],
    ['9:16', '720x1280'],
    ['auto', 'auto'],
    ['720x1280', '720x1280'],
    ['', '1280x720'],
  ])('size %j is sent as %j', (size, sent) => {
    expect(studioVideoConfig(config({ size }), 'ch::seedance-2.0').size).toBe(sent);
  });

  it('sets both model fields to the run model and reads the flags with their defaults', () => {
    const sent = studioVideoConfig(config({ vquality: '1080p', videoGenerateAudio: '', videoWatermark: 'yes' }), 'ch::seedance-2.0');
    expect(sent).toMatchObject({ model: 'ch::seedance-2.0', videoModel: 'ch::seedance-2.0', vquality: '1080', videoGenerateAudio: 'true', videoWatermark: 'false' });
  });

  it('refuses an empty prompt and a model without a ready channel', () => {
    expect(prepareVideoRequest('  ', config({ videoModel: 'ch::seedance-2.0' }))).toEqual({ ok: false, reason: 'prompt' });
    expect(prepareVideoRequest('a cat', config({ videoModel: 'ch::seedance-2.0', channels: [{ ...testChannel('ch', 'S', ['seedance-2.0']), apiKeys: [] }] }))).toEqual({
      ok: false,
      reason: 'config',
    });
    const ready = prepareVideoRequest('  a cat  ', config({ videoModel: 'ch::seedance-2.0' }));
    expect(ready).toMatchObject({ ok: true, prompt: 'a cat', model: 'ch::seedance-2.0' });
  });
});

describe('adding reference images (at most seven)', () => {
  let stored = 0;
  const store = async (source: Blob | string): Promise<StoredMedia> => {
    stored += 1;
    return { url: `blob:ref-${stored}`, storageKey: `image:k${stored}`, bytes: typeof source === 'string' ? 0 : source.size, mimeType: 'image/png' };
  };
  const png = (name: string) => new File([new Uint8Array([1, 2, 3])], name, { type: 'image/png' });
  const refs = (n: number): StudioReference[] => Array.from({ length: n }, (_, i) => ({ id: `r${i}`, name: `r${i}.png`, type: 'image/png', dataUrl: '', storageKey: `image:r${i}` }));

  it('takes the first seven of eight dropped images, storing only those', async () => {
    stored = 0;
    const files = Array.from({ length: 8 }, (_, i) => png(`shot-${i + 1}.png`));
    const { references, skippedOthers } = await addReferenceFiles([], files, store);
    expect(references.map((r) => r.name)).toEqual(files.slice(0, 7).map((f) => f.name));
    expect(stored).toBe(7);
    expect(skippedOthers).toBe(false);
  });

  it('says other files were skipped while still taking the images beside them', async () => {
    const files = [png('a.png'), new File(['x'], 'notes.txt', { type: 'text/plain' }), png('b.png')];
    const { references, skippedOthers } = await addReferenceFiles(refs(4), files, store);
    expect(skippedOthers).toBe(true);
    expect(references.slice(4).map((r) => r.name)).toEqual(['a.png', 'b.png']);
  });

  it('a paste onto seven references takes none and counts 0; otherwise names restart at 1', async () => {
    const blob = new Blob([new Uint8Array([9])], { type: 'image/png' });
    const full = await addClipboardImages(refs(7), [blob, blob], store);
    expect(full.taken).toBe(0);
    expect(full.references).toHaveLength(7);
    const five = await addClipboardImages(refs(5), [blob, blob, blob], store);
    expect(five.taken).toBe(2);
    expect(five.references.slice(5).map((r) => r.name)).toEqual(['clipboard-1.png', 'clipboard-2.png']);
  });

  it('adds nothing of a choice when one of its images cannot be stored', async () => {
    const failing = async (source: Blob | string) => {
      if (source instanceof File && source.name === 'bad.png') throw new Error('disk full');
      return store(source);
    };
    await expect(addReferenceFiles(refs(1), [png('ok.png'), png('bad.png')], failing)).rejects.toThrow('disk full');
  });
});
