// Test kit for generation runs: a page state that applies updates at once and clients whose
// answers each test hands out.
import { vi } from 'vitest';

import { defaultAiConfig } from '../../ai/defaults';
import type { GeneratedImage, ReferenceImage, VideoRequestOptions } from '../../ai/requestTypes';
import type { AiConfig } from '../../ai/types';
import type { CanvasConnection, CanvasNode, NodeMetadata, StoredMedia } from '../../canvas-model/types';
import { createGenerationRuns } from './generationRuns';
import type { BatchImage, BatchText, GenerationClients, GenerationHost } from './runTypes';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(v: T): void;
  reject(e: unknown): void;
}
export function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise chain run. */
export const settle = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
};

export const node = (id: string, type: string, x: number, y: number, metadata: NodeMetadata = {}, size = { width: 340, height: 240 }): CanvasNode => ({
  id,
  type,
  title: id,
  position: { x, y },
  ...size,
  metadata: { status: 'idle', ...metadata },
});

export function readyConfig(patch: Partial<AiConfig> = {}): AiConfig {
  const base = defaultAiConfig();
  const channel = { ...base.channels[0], apiKeys: ['k'], apiKey: 'k', models: [...base.channels[0].models, { name: 'minimax_h3', capability: 'video' as const }] };
  return { ...base, channels: [channel], canvasImageCount: '1', ...patch };
}

interface ImageCall {
  prompt: string;
  references: ReferenceImage[];
  mask?: ReferenceImage;
  signal?: AbortSignal;
  config: AiConfig;
  answer: Deferred<GeneratedImage[]>;
}

/** A page state that applies updates at once, plus clients whose answers the test hands out. */
export function harness(initial: CanvasNode[], connections: CanvasConnection[] = [], config = readyConfig()) {
  const state = { nodes: initial, connections, runningIds: new Set<string>() as ReadonlySet<string>, running: [] as string[], selected: [] as string[], panel: null as string | null, collapsed: [] as string[] };
  const toasts: Array<{ kind: 'error' | 'warning'; text: string }> = [];
  const confirms: Array<{ title: string; onOk(): void }> = [];
  const imageCalls: ImageCall[] = [];
  const textCalls: Array<{ onDelta(s: string): void; signal?: AbortSignal; answer: Deferred<string> }> = [];
  const videoCalls: Array<{ prompt: string; references: ReferenceImage[]; options: VideoRequestOptions; answer: Deferred<{ blob: Blob }> }> = [];
  let stored = 0;
  const storedMedia = (w: number, h: number): StoredMedia => {
    stored += 1;
    return { url: `blob:velmora://localhost/${stored}`, storageKey: `image:key${stored}`, width: w, height: h, bytes: 100 + stored, mimeType: 'image/png' };
  };
  const imageRequest = (config: AiConfig, prompt: string, references: ReferenceImage[], mask: ReferenceImage | undefined, options?: { signal?: AbortSignal }) => {
    const answer = deferred<GeneratedImage[]>();
    imageCalls.push({ config, prompt, references, mask, signal: options?.signal, answer });
    options?.signal?.addEventListener('abort', () => answer.reject(new Error('socket closed')));
    return answer.promise;
  };
  const clients: GenerationClients = {
    generateImages: (c, prompt, options) => imageRequest(c, prompt, [], undefined, options),
    editImages: (c, prompt, references, mask, options) => imageRequest(c, prompt, references, mask, options),
    generateText: (_c, _messages, onDelta, options) => {
      const answer = deferred<string>();
      textCalls.push({ onDelta, signal: options?.signal, answer });
      options?.signal?.addEventListener('abort', () => answer.reject(new Error('socket closed')));
      return answer.promise;
    },
    generateVideo: (_c, prompt, references, options) => {
      const answer = deferred<{ blob: Blob }>();
      videoCalls.push({ prompt, references, options, answer });
      return answer.promise;
    },
    storeVideoResult: async () => ({ url: 'blob:video', storageKey: 'video:v1', width: 1280, height: 720, bytes: 5, mimeType: 'video/mp4', durationMs: 1000 }),
    generateSpeech: async () => new Blob(['x'], { type: 'audio/wav' }),
    storeSpeechAudio: async (_blob, format) => ({ url: 'blob:audio', storageKey: 'audio:a1', bytes: 1, mimeType: format === 'wav' ? 'audio/wav' : 'audio/mpeg', durationMs: 250 }),
    uploadImage: async (source) => {
      const [w, h] = source.split(':').pop()!.split('x').map(Number);
      return storedMedia(w || 64, h || 64);
    },
    inlineReferenceImages: async (inputs) => ({ ...inputs, referenceImages: inputs.referenceImages.map((i) => ({ ...i, dataUrl: `data:image/png;base64,${i.id}` })) }),
    loadStoredReferences: async (m) => (m.generationType === 'edit' ? undefined : []),
  };
  const host: GenerationHost = {
    getNodes: () => state.nodes,
    getConnections: () => state.connections,
    setNodes: (update) => {
      state.nodes = update(state.nodes);
    },
    setConnections: (update) => {
      state.connections = update(state.connections);
    },
    getConfig: () => config,
    isAiConfigReady: (c, model) => Boolean(model) && c.channels[0].apiKeys.length > 0,
    openConfigDialog: vi.fn(),
    setRunningNodeIds: (update) => {
      state.runningIds = update(state.runningIds);
      state.running = [...state.runningIds];
    },
    focusRunNode: (id) => {
      state.selected = [id];
      state.panel = id;
    },
    closePanel: (id) => {
      if (state.panel === id) state.panel = null;
    },
    collapseBatch: (id) => state.collapsed.push(id),
    showError: (text) => toasts.push({ kind: 'error', text }),
    showWarning: (text) => toasts.push({ kind: 'warning', text }),
    confirm: (o) => confirms.push(o),
  };
  const runs = createGenerationRuns(host, clients);
  const get = (id: string) => state.nodes.find((n) => n.id === id);
  const added = (known: string[]) => state.nodes.filter((n) => !known.includes(n.id));
  return { state, toasts, confirms, imageCalls, textCalls, videoCalls, runs, host, clients, get, added };
}

export const images = (n: CanvasNode | undefined) => (n?.metadata.images ?? []) as BatchImage[];
export const texts = (n: CanvasNode | undefined) => (n?.metadata.texts ?? []) as BatchText[];
export const png = (w: number, h: number): GeneratedImage[] => [{ id: 'g', dataUrl: `data:image/png;base64,size:${w}x${h}` }];

