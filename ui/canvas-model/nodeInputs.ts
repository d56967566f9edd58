// What flows into a node before a generation run: the texts, images, videos and audios of its
// inputs (or of what its configuration node's prompt mentions), assembled into one prompt and
// the reference records the AI clients take. Pure data work except the two image-store reads.
import type { ChatMessage, ReferenceImage, ReferenceMedia } from '../ai/requestTypes';
import { getGroupMembers, getInputNodes, numberedReferenceLabel, pluginResource } from './nodeReferences';
import { referenceRef } from './nodes';
import type { CanvasConnection, CanvasNode, NodeMetadata, ResourceKind } from './types';

export interface UpstreamInput {
  nodeId: string;
  type: ResourceKind | 'group';
  title: string;
  image?: ReferenceImage;
  video?: ReferenceMedia;
  audio?: ReferenceMedia;
  text?: string;
  children?: UpstreamInput[];
}

export interface InputSummary {
  textCount: number;
  imageCount: number;
  videoCount: number;
  audioCount: number;
}

export interface NodeInputs extends InputSummary {
  prompt: string;
  referenceImages: ReferenceImage[];
  referenceVideos: ReferenceMedia[];
  referenceAudios: ReferenceMedia[];
}

/** Fixed headings around upstream texts; the same in every language. */
export const historyHeading = '历史对话与参考文本：';
export const requestHeading = '本轮要求：';

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const fileBase = (node: CanvasNode) => node.title || node.id;

export function nodeText(node: CanvasNode): string {
  const m = node.metadata;
  if (node.type === 'text') return str(m.content) || str(m.prompt);
  return str(m.prompt);
}

export function imageReferenceOf(node: CanvasNode, dataUrl: string = str(node.metadata.content)): ReferenceImage | undefined {
  if (!dataUrl) return undefined;
  const image: ReferenceImage = { id: node.id, name: `${fileBase(node)}.png`, type: str(node.metadata.mimeType) || 'image/png', dataUrl };
  if (node.metadata.storageKey) image.storageKey = node.metadata.storageKey;
  return image;
}

export function videoReferenceOf(node: CanvasNode): ReferenceMedia | undefined {
  const m = node.metadata;
  const url = str(m.content);
  if (!url) return undefined;
  return {
    id: node.id,
    name: `${fileBase(node)}.mp4`,
    type: str(m.mimeType) || 'video/mp4',
    url,
    storageKey: m.storageKey,
    bytes: num(m.bytes),
    width: num(m.naturalWidth),
    height: num(m.naturalHeight),
    durationMs: num(m.durationMs),
  };
}

export function audioReferenceOf(node: CanvasNode): ReferenceMedia | undefined {
  const m = node.metadata;
  const url = str(m.content);
  if (!url) return undefined;
  return { id: node.id, name: `${fileBase(node)}.mp3`, type: str(m.mimeType) || 'audio/mpeg', url, storageKey: m.storageKey, durationMs: num(m.durationMs) };
}

export function nodeToInputs(node: CanvasNode): UpstreamInput[] {
  const base = { nodeId: node.id, title: node.title };
  const hasContent = str(node.metadata.content) !== '';
  if (hasContent && node.type === 'image') return [{ ...base, type: 'image', image: imageReferenceOf(node) }];
  if (hasContent && node.type === 'video') return [{ ...base, type: 'video', video: videoReferenceOf(node) }];
  if (hasContent && node.type === 'audio') return [{ ...base, type: 'audio', audio: audioReferenceOf(node) }];
  const resource = pluginResource(node);
  if (resource?.kind === 'image' && resource.url) return [{ ...base, type: 'image', image: imageReferenceOf(node, resource.url) }];
  if ((resource?.kind === 'video' || resource?.kind === 'audio') && resource.url) {
    const video = resource.kind === 'video';
    const media: ReferenceMedia = {
      id: node.id,
      name: `${fileBase(node)}.${video ? 'mp4' : 'mp3'}`,
      type: str(node.metadata.mimeType) || (video ? 'video/mp4' : 'audio/mpeg'),
      url: resource.url,
      storageKey: node.metadata.storageKey,
    };
    return [{ ...base, type: resource.kind, [resource.kind]: media }];
  }
  if (resource?.kind === 'text' && resource.text) return [{ ...base, type: 'text', text: resource.text }];
  const text = nodeText(node);
  return text ? [{ ...base, type: 'text', text }] : [];
}

export function listUpstreamInputs(nodeId: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): UpstreamInput[] {
  const out: UpstreamInput[] = [];
  for (const node of getInputNodes(nodeId, nodes, connections)) {
    if (node.type !== 'group') {
      out.push(...nodeToInputs(node));
      continue;
    }
    const children = getGroupMembers(node.id, nodes).flatMap(nodeToInputs);
    if (children.length > 0) out.push({ nodeId: node.id, type: 'group', title: node.title, children });
  }
  return out;
}

export function flattenUpstreamInputs(list: readonly UpstreamInput[]): UpstreamInput[] {
  const seen = new Set<string>();
  const out: UpstreamInput[] = [];
  for (const entry of list) {
    for (const item of entry.type === 'group' ? (entry.children ?? []) : [entry]) {
      if (seen.has(item.nodeId)) continue;
      seen.add(item.nodeId);
      out.push(item);
    }
  }
  return out;
}

const emptyInputs = (prompt: string): NodeInputs => ({
  prompt,
  referenceImages: [],
  referenceVideos: [],
  referenceAudios: [],
  textCount: 0,
  imageCount: 0,
  videoCount: 0,
  audioCount: 0,
});

function withCounts(prompt: string, textCount: number, items: readonly UpstreamInput[]): NodeInputs {
  const referenceImages = items.flatMap((i) => (i.type === 'image' && i.image ? [i.image] : []));
  const referenceVideos = items.flatMap((i) => (i.type === 'video' && i.video ? [i.video] : []));
  const referenceAudios = items.flatMap((i) => (i.type === 'audio' && i.audio ? [i.audio] : []));
  return {
    prompt,
    referenceImages,
    referenceVideos,
    referenceAudios,
    textCount,
    imageCount: referenceImages.length,
    videoCount: referenceVideos.length,
    audioCount: referenceAudios.length,
  };
}

export function collectNodeInputs(nodeId: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[], prompt: string): NodeInputs {
  const inputs = listUpstreamInputs(nodeId, nodes, connections);
  const node = nodes.find((n) => n.id === nodeId);
  if (node?.type === 'config' && str(node.metadata.composerContent).trim() !== '') return resolveMentionInputs(inputs, prompt);
  const flat = flattenUpstreamInputs(inputs);
  const texts = flat.flatMap((i) => (i.type === 'text' ? [i.text ?? ''] : []));
  const assembled = texts.length > 0 ? [historyHeading, texts.join('\n\n'), '', requestHeading, prompt].join('\n') : prompt;
  return withCounts(
    assembled,
    texts.length,
    flat.filter((i) => i.type !== 'text'),
  );
}

const mentionPattern = /@\[node:([^\]]*)\]/g;

export function resolveMentionInputs(inputs: readonly UpstreamInput[], text: string): NodeInputs {
  const byId = new Map(inputs.map((i) => [i.nodeId, i]));
  const labels = new Map<string, string>();
  const counters: Record<ResourceKind, number> = { image: 0, video: 0, audio: 0, text: 0 };
  const blocks: string[] = [];
  const references: UpstreamInput[] = [];
  let output = '';
  let last = 0;
  let found = false;
  for (const match of text.matchAll(mentionPattern)) {
    found = true;
    output += text.slice(last, match.index);
    last = (match.index ?? 0) + match[0].length;
    const entry = byId.get(match[1]);
    if (!entry) continue;
    const replacements = flattenUpstreamInputs([entry]).map((item) => {
      const kind = item.type as ResourceKind;
      let label = labels.get(item.nodeId);
      if (label === undefined) {
        label = numberedReferenceLabel(kind, counters[kind]);
        counters[kind] += 1;
        labels.set(item.nodeId, label);
        if (kind === 'text') blocks.push(`【${label}】\n${item.text ?? ''}`);
        else references.push(item);
      }
      return kind === 'text' ? `【${label}】` : label;
    });
    output += replacements.join('、');
  }
  if (!found) return emptyInputs(text);
  output += text.slice(last);
  const prompt = blocks.length > 0 ? `${output.trim()}\n\n${blocks.join('\n\n')}` : output;
  return withCounts(prompt, counters.text, references);
}

export function buildUserMessages(inputs: Pick<NodeInputs, 'prompt' | 'referenceImages'>): ChatMessage[] {
  if (inputs.referenceImages.length === 0) return [{ role: 'user', content: inputs.prompt }];
  return [
    {
      role: 'user',
      content: [{ type: 'text', text: inputs.prompt }, ...inputs.referenceImages.map((i) => ({ type: 'image_url' as const, image_url: { url: i.dataUrl } }))],
    },
  ];
}

type ToDataUrl = (image: ReferenceImage, options: { signal?: AbortSignal }) => Promise<string>;

// The image store opens IndexedDB; it is reached only when a run needs it.
const storeToDataUrl: ToDataUrl = async (image, options) => (await import('./media/imageStore')).imageToDataUrl(image, options);

/**
 * Every reference image travels as a data URL; a failing conversion fails the whole call. An
 * address the image came from stays as its `url`, so the run can still record where it lives.
 */
export async function inlineReferenceImages(inputs: NodeInputs, options: { signal?: AbortSignal; toDataUrl?: ToDataUrl } = {}): Promise<NodeInputs> {
  const toDataUrl = options.toDataUrl ?? storeToDataUrl;
  const referenceImages = await Promise.all(
    inputs.referenceImages.map(async (image) => {
      const inlined: ReferenceImage = { ...image, dataUrl: await toDataUrl(image, { signal: options.signal }) };
      if (!image.url && image.dataUrl && !image.dataUrl.startsWith('data:')) inlined.url = image.dataUrl;
      return inlined;
    }),
  );
  return { ...inputs, referenceImages };
}

export function countInputKinds(inputs: readonly UpstreamInput[]): InputSummary {
  const summary: InputSummary = { textCount: 0, imageCount: 0, videoCount: 0, audioCount: 0 };
  for (const item of flattenUpstreamInputs(inputs)) {
    if (item.type === 'text') summary.textCount += 1;
    else if (item.type === 'image') summary.imageCount += 1;
    else if (item.type === 'video') summary.videoCount += 1;
    else if (item.type === 'audio') summary.audioCount += 1;
  }
  return summary;
}

/** Durable keys of the references, as a video node keeps them; inline data never appears. */
export function referenceKeysOf(inputs: Pick<NodeInputs, 'referenceImages' | 'referenceVideos' | 'referenceAudios'>): string[] {
  const media = (m: ReferenceMedia) => m.storageKey || m.url || undefined;
  return [...inputs.referenceImages.map(referenceRef), ...inputs.referenceVideos.map(media), ...inputs.referenceAudios.map(media)].filter((k): k is string => Boolean(k));
}

type ResolveImageUrl = (key: string, fallback: string) => Promise<string>;
const storeResolveImageUrl: ResolveImageUrl = async (key, fallback) => (await import('./media/imageStore')).resolveImageUrl(key, fallback);

/** The references of a stored edit, or nothing when any of them is gone. */
export async function loadStoredReferences(metadata: NodeMetadata, resolveImageUrl: ResolveImageUrl = storeResolveImageUrl): Promise<ReferenceImage[] | undefined> {
  if (metadata.generationType !== 'edit') return [];
  const keys = Array.isArray(metadata.references) ? (metadata.references as unknown[]).filter((k): k is string => typeof k === 'string') : undefined;
  if (!keys) return undefined;
  const out: ReferenceImage[] = [];
  for (const [i, key] of keys.entries()) {
    const stored = key.startsWith('image:');
    const dataUrl = stored ? await resolveImageUrl(key, '') : key;
    if (!dataUrl) return undefined;
    const image: ReferenceImage = { id: String(i), name: `reference-${i}.png`, type: 'image/png', dataUrl };
    if (stored) image.storageKey = key;
    out.push(image);
  }
  return out;
}

export function findUpstreamConfigNode(nodeId: string, nodes: readonly CanvasNode[], connections: readonly CanvasConnection[]): CanvasNode | undefined {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const sourcesOf = (id: string) => connections.filter((c) => c.toNodeId === id).map((c) => c.fromNodeId);
  const queue = sourcesOf(nodeId);
  // The start node counts as visited, so a cycle back to it ends the walk.
  const visited = new Set<string>([nodeId]);
  while (queue.length > 0) {
    const id = queue.shift() as string;
    if (visited.has(id)) continue;
    visited.add(id);
    const node = byId.get(id);
    if (node?.type === 'config') return node;
    queue.push(...sourcesOf(id));
  }
  return undefined;
}
