import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { useAiConfigStore } from '../../ai/aiConfigStore';
import type { AiConfig } from '../../ai/types';
import type { ReferenceImage } from '../../ai/requestTypes';
import { createDatabaseOpener } from '../../canvas-model/db/openSchemaDatabase';
import { velmoraCanvasStores } from '../../canvas-model/db/velmoraCanvasDb';
import { readyConfig } from '../../canvas/generation/runTestKit';
import { setStudioNotifier } from '../shared/studioNotices';
import { allGeneratedText, generateAllCreatives, type EcommerceGenerateDeps } from './ecommerceGenerate';
import { createEcommerceStorage, createEcommerceStore } from './ecommerceStore';

interface Call {
  kind: 'generate' | 'edit' | 'video';
  prompt: string;
  config: AiConfig;
  references: ReferenceImage[];
}

let dbCount = 0;
const toasts: Array<[string, string]> = [];

function harness(options: { failing?: string[]; hold?: Promise<void> } = {}) {
  const store = createEcommerceStore(createEcommerceStorage(createDatabaseOpener(`ecommerce-test-${(dbCount += 1)}`, Object.values(velmoraCanvasStores))));
  const calls: Call[] = [];
  let served = 0;
  const answer = async (prompt: string) => {
    await options.hold;
    if (options.failing?.some((word) => prompt.includes(word))) throw new Error('refused');
    served += 1;
    return [{ id: `g${served}`, dataUrl: `https://cdn.example/${served}.png` }];
  };
  const deps: EcommerceGenerateDeps = {
    store,
    generateImages: async (config, prompt) => (calls.push({ kind: 'generate', prompt, config, references: [] }), answer(prompt)),
    editImages: async (config, prompt, references) => (calls.push({ kind: 'edit', prompt, config, references }), answer(prompt)),
    generateVideo: async (config, prompt, references = []) => (calls.push({ kind: 'video', prompt, config, references }), { url: 'https://cdn.example/v.mp4', mimeType: 'video/mp4' }),
    storeVideoResult: async () => ({ url: 'blob:v', storageKey: 'video:v', bytes: 3, mimeType: 'video/mp4' }),
    uploadImage: async (source) => ({ url: `blob:${source}`, storageKey: `image:${source.slice(-5)}`, width: 8, height: 8, bytes: 3, mimeType: 'image/png' }),
    addAsset: () => undefined,
  };
  return { store, calls, deps };
}

beforeEach(() => {
  toasts.length = 0;
  setStudioNotifier({
    success: (t) => toasts.push(['success', t]),
    error: (t) => toasts.push(['error', t]),
    info: (t) => toasts.push(['info', t]),
    warning: (t) => toasts.push(['warning', t]),
  });
  useAiConfigStore.setState({ config: readyConfig({ count: '4', size: '1:1' }) });
});
afterEach(() => setStudioNotifier(null));

const itemOf = (prompt: string) => /IMG-0\d|VID-0\d/.exec(prompt)?.[0];

describe('the batch', () => {
  it('runs IMG-01 without a reference, then sends it as the reference of the other five, one image each', async () => {
    const h = harness();
    await h.store.ensureLoaded();
    const id = h.store.store.getState().current!.id;
    h.store.edit((p) => ({ ...p, items: p.items.map((i) => ({ ...i, prompt: `${i.id} prompt` })) }));
    await generateAllCreatives(id, h.deps);
    expect(h.calls.map((c) => [c.kind, itemOf(c.prompt), c.references.length])).toEqual([
      ['generate', 'IMG-01', 0],
      ['edit', 'IMG-02', 1],
      ['edit', 'IMG-03', 1],
      ['edit', 'IMG-04', 1],
      ['edit', 'VID-01', 1],
      ['video', 'VID-02', 1],
    ]);
    const project = h.store.projectById(id)!;
    expect(project.productReference).toMatchObject({ name: 'IMG-01.png', url: 'https://cdn.example/1.png' });
    expect(h.calls.slice(1).every((c) => c.references[0].storageKey === project.productReference!.storageKey)).toBe(true);
    expect(h.calls.filter((c) => c.kind !== 'video').every((c) => c.config.count === '1')).toBe(true);
    expect(h.calls.find((c) => c.kind === 'video')!.config.size).toBe('9:16');
    expect(project.items.every((i) => i.status === 'success')).toBe(true);
  });

  it('goes on after a failing IMG-03: VID-02 still runs', async () => {
    const h = harness({ failing: ['IMG-03'] });
    await h.store.ensureLoaded();
    const id = h.store.store.getState().current!.id;
    h.store.edit((p) => ({ ...p, items: p.items.map((i) => ({ ...i, prompt: `${i.id} prompt` })) }));
    await generateAllCreatives(id, h.deps);
    expect(h.calls.map((c) => itemOf(c.prompt))).toEqual(['IMG-01', 'IMG-02', 'IMG-03', 'IMG-04', 'VID-01', 'VID-02']);
    expect(h.store.projectById(id)!.items.map((i) => i.status)).toEqual(['success', 'success', 'failed', 'success', 'success', 'success']);
    expect(toasts).toContainEqual(['error', 'refused']);
  });

  it('only says so when every item is finished', async () => {
    const h = harness();
    await h.store.ensureLoaded();
    h.store.edit((p) => ({ ...p, items: p.items.map((i) => ({ ...i, status: 'success' })) }));
    await generateAllCreatives(h.store.store.getState().current!.id, h.deps);
    expect(h.calls).toEqual([]);
    expect(toasts).toEqual([['info', allGeneratedText]]);
  });

  it('lands in the project that started it when a new project is made meanwhile; the logo is never sent', async () => {
    let release!: () => void;
    const h = harness({ hold: new Promise<void>((r) => (release = r)) });
    await h.store.ensureLoaded();
    const a = h.store.store.getState().current!.id;
    h.store.edit((p) => ({ ...p, productName: '榨汁杯', logo: { id: 'logo', name: 'logo.png', type: 'image/png', dataUrl: 'blob:logo', storageKey: 'image:logo' } }));
    const batch = generateAllCreatives(a, h.deps);
    await h.store.createNew();
    const b = h.store.store.getState().current!.id;
    release();
    await batch;
    const projectA = h.store.projectById(a)!;
    const projectB = h.store.projectById(b)!;
    expect(projectA.items.every((i) => i.output)).toBe(true);
    expect(projectA.productReference?.name).toBe('IMG-01.png');
    expect(projectB.items.some((i) => i.output || i.status !== 'idle')).toBe(false);
    expect(projectB.productReference).toBeUndefined();
    expect(h.calls.flatMap((c) => c.references.map((r) => r.storageKey))).not.toContain('image:logo');
  });
});
