import { t } from '../app/i18n';
import { fitAspectInBox } from './geometry';
import { nodeId } from './ids';
import { isCanvasNodeType, nodeKindDefaults, nodeKindSizes } from './nodeKinds';
import { getRegisteredNodeDefaults } from './nodeRegistry';
import type { CanvasNode, GenerationRecord, NodeDefaults, NodeMetadata, Point, ReferenceImage, StoredMedia } from './types';

export function getNodeDefaults(type: string): NodeDefaults {
  if (isCanvasNodeType(type)) return nodeKindDefaults[type];
  return getRegisteredNodeDefaults(type);
}

/** A new node of the type whose centre is the given world point. */
export function createNode(type: string, centre: Point, extra?: NodeMetadata): CanvasNode {
  const defaults = getNodeDefaults(type);
  return {
    id: nodeId(type),
    type,
    title: defaults.title,
    position: { x: centre.x - defaults.width / 2, y: centre.y - defaults.height / 2 },
    width: defaults.width,
    height: defaults.height,
    metadata: { ...defaults.metadata, ...extra },
  };
}

/** Merges a patch over the metadata; a size patch on an empty image or video reshapes it about its centre. */
export function mergeNodeMetadata(node: CanvasNode, patch: NodeMetadata): CanvasNode {
  const metadata = { ...node.metadata, ...patch };
  const reshapable = node.type === 'image' || node.type === 'video';
  if (typeof patch.size === 'string' && !node.metadata.content && reshapable) {
    const box = node.type === 'video' ? nodeKindSizes.video : nodeKindSizes.image;
    const size = fitAspectInBox(patch.size, box.width, box.height);
    if (size) {
      const cx = node.position.x + node.width / 2;
      const cy = node.position.y + node.height / 2;
      return {
        ...node,
        metadata,
        width: size.width,
        height: size.height,
        position: { x: cx - size.width / 2, y: cy - size.height / 2 },
      };
    }
  }
  return { ...node, metadata };
}

export function imageMetadataFromStored(stored: StoredMedia): NodeMetadata {
  return {
    content: stored.url,
    storageKey: stored.storageKey,
    status: 'success',
    naturalWidth: stored.width,
    naturalHeight: stored.height,
    bytes: stored.bytes,
    mimeType: stored.mimeType,
  };
}

export function videoMetadataFromStored(stored: StoredMedia): NodeMetadata {
  return {
    ...imageMetadataFromStored(stored),
    mimeType: stored.mimeType || 'video/mp4',
    durationMs: stored.durationMs,
  };
}

export function audioMetadataFromStored(stored: StoredMedia): NodeMetadata {
  return {
    content: stored.url,
    storageKey: stored.storageKey,
    status: 'success',
    bytes: stored.bytes,
    mimeType: stored.mimeType || 'audio/mpeg',
    durationMs: stored.durationMs,
  };
}

/** The durable reference of a reference image; inline data URLs have none. */
/** Only the fields that locate an image; records from older projects may hold just these. */
export type ReferenceLocation = Partial<Pick<ReferenceImage, 'storageKey' | 'url' | 'dataUrl'>>;

export function referenceRef(reference: ReferenceLocation): string | undefined {
  if (reference.storageKey) return reference.storageKey;
  if (reference.url) return reference.url;
  if (reference.dataUrl && !reference.dataUrl.startsWith('data:')) return reference.dataUrl;
  return undefined;
}

export interface RunConfig {
  model?: string;
  size?: string;
  quality?: string;
  background?: string;
  audioVoice?: string;
  audioFormat?: string;
  audioSpeed?: string;
  audioInstructions?: string;
  [key: string]: unknown;
}

export function buildGenerationRecord(
  generationType: GenerationRecord['generationType'],
  config: RunConfig,
  count: number,
  references: readonly ReferenceLocation[],
): GenerationRecord {
  const record: GenerationRecord = {
    generationType,
    model: config.model ?? '',
    size: config.size ?? '',
    quality: config.quality ?? '',
    count,
    references: references.map(referenceRef).filter((r): r is string => Boolean(r)),
  };
  if (config.background) record.background = config.background;
  return record;
}

export function audioSettingsOf(config: RunConfig) {
  return {
    model: config.model,
    audioVoice: config.audioVoice,
    audioFormat: config.audioFormat,
    audioSpeed: config.audioSpeed,
    audioInstructions: config.audioInstructions,
  };
}

export function imageReferenceLabel(i: number): string {
  return t('imageReferences.label', { index: i + 1 });
}

export function buildReferencePrompt(prompt: string, references: readonly unknown[]): string {
  const trimmed = prompt.trim();
  if (references.length === 0) return trimmed;
  const labels = references.map((_, i) => imageReferenceLabel(i)).join(t('imageReferences.separator'));
  // The catalogue text may carry the prompt's place itself; otherwise it follows a blank line.
  const prefix = t('imageReferences.promptPrefix', { labels });
  if (prefix.includes('{{prompt}}')) return t('imageReferences.promptPrefix', { labels, prompt: trimmed });
  return `${prefix}\n\n${trimmed}`;
}
