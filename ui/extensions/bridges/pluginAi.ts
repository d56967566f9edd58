// The AI interface plug-ins get: the page's own clients over the effective configuration, each
// call first checking that its capability is ready.
import { imageToDataUrl } from '../../canvas-model/media/imageStore';
import { t } from '../../app/i18n';
import { editImages, generateImages } from '../../ai/imageClient';
import { listModelRefs, parseModelRef } from '../../ai/modelRouting';
import type { ReferenceImage } from '../../ai/requestTypes';
import { generateText } from '../../ai/textClient';
import type { AiConfig, ModelRef } from '../../ai/types';
import { generateVideo, storeVideoResult } from '../../ai/videoClient';
import { resolveNodeConfig } from '../../canvas/generation/runConfig';

type Capability = 'image' | 'video' | 'text' | 'audio';

export interface PluginAiInputs {
  effectiveConfig(): AiConfig;
  isAiConfigReady(config: AiConfig, model: ModelRef): boolean;
  openConfigDialog(promptContinue: boolean): void;
}

export interface PluginAiApi {
  generateImage(prompt: string, options?: { count?: number; model?: ModelRef; size?: string; references?: string[]; signal?: AbortSignal }): Promise<{ images: string[] }>;
  generateVideo(
    prompt: string,
    options?: { model?: ModelRef; size?: string; seconds?: string | number; references?: string[]; signal?: AbortSignal },
  ): Promise<{ url: string; mimeType: string; width?: number; height?: number; durationMs?: number }>;
  generateText(prompt: string, options?: { model?: ModelRef; system?: string; onDelta?: (piece: string) => void; signal?: AbortSignal }): Promise<{ text: string }>;
  listModels(capability: Capability): Array<{ value: ModelRef; label: string }>;
  defaultModel(capability: Capability): ModelRef;
}

const given = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** Data URLs as the clients' reference images; their real type is not looked at. */
export function pluginReferences(urls: unknown): ReferenceImage[] {
  const list = Array.isArray(urls) ? urls.filter(given) : [];
  return list.map((dataUrl, i) => ({ id: `plugin-ref-${i}`, name: `ref-${i}.png`, type: 'image/png', dataUrl }));
}

export function createPluginAi(inputs: PluginAiInputs): PluginAiApi {
  const ready = (capability: Capability, overrides: Partial<AiConfig>): AiConfig => {
    const config = { ...resolveNodeConfig(inputs.effectiveConfig(), undefined, capability), ...overrides };
    if (!inputs.isAiConfigReady(config, config.model)) {
      inputs.openConfigDialog(true);
      throw new Error(t('canvas.plugins.aiConfigRequired'));
    }
    return config;
  };
  const pick = (o: Record<string, unknown>): Partial<AiConfig> => Object.fromEntries(Object.entries(o).filter(([, v]) => given(v))) as Partial<AiConfig>;

  return {
    async generateImage(prompt, options = {}) {
      const config = ready('image', { count: String(options.count ?? 1), ...pick({ model: options.model, size: options.size }) });
      const references = pluginReferences(options.references);
      const signal = options.signal;
      const results = references.length > 0 ? await editImages(config, String(prompt), references, undefined, { signal }) : await generateImages(config, String(prompt), { signal });
      const images = await Promise.all(
        results.map(async (image) => {
          try {
            return await imageToDataUrl(image, { signal });
          } catch (error) {
            if (signal?.aborted) throw error;
            return image.dataUrl;
          }
        }),
      );
      return { images };
    },
    async generateVideo(prompt, options = {}) {
      const seconds = options.seconds === undefined ? undefined : String(options.seconds);
      const config = ready('video', pick({ model: options.model, size: options.size, videoSeconds: seconds }));
      const result = await generateVideo(config, String(prompt), pluginReferences(options.references), { signal: options.signal });
      const stored = await storeVideoResult(result);
      return { url: stored.url, mimeType: stored.mimeType, width: stored.width, height: stored.height, durationMs: stored.durationMs };
    },
    async generateText(prompt, options = {}) {
      const config = ready('text', pick({ model: options.model }));
      const messages = [...(given(options.system) ? [{ role: 'system' as const, content: options.system }] : []), { role: 'user' as const, content: String(prompt) }];
      const onDelta = typeof options.onDelta === 'function' ? options.onDelta : () => {};
      // The client reports the text so far; plug-ins get the new piece of each report.
      let sent = '';
      const text = await generateText(
        config,
        messages,
        (soFar) => {
          const piece = soFar.startsWith(sent) ? soFar.slice(sent.length) : soFar;
          sent = soFar;
          if (piece) onDelta(piece);
        },
        { signal: options.signal },
      );
      return { text };
    },
    listModels(capability) {
      return listModelRefs(inputs.effectiveConfig(), capability).map((value) => ({ value, label: parseModelRef(value)?.model || value }));
    },
    defaultModel(capability) {
      return resolveNodeConfig(inputs.effectiveConfig(), undefined, capability).model;
    },
  };
}
