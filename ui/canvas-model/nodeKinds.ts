import { t } from '../app/i18n';
import type { NodeDefaults, NodeMetadata } from './types';

export const CanvasNodeType = {
  Image: 'image',
  Text: 'text',
  Config: 'config',
  Video: 'video',
  Audio: 'audio',
  Group: 'group',
} as const;
export type CanvasNodeType = (typeof CanvasNodeType)[keyof typeof CanvasNodeType];

export const builtinNodeKinds: readonly CanvasNodeType[] = ['image', 'text', 'config', 'video', 'audio', 'group'];

export function isCanvasNodeType(type: string): type is CanvasNodeType {
  return (builtinNodeKinds as readonly string[]).includes(type);
}

export const nodeKindSizes: Readonly<Record<CanvasNodeType, { width: number; height: number }>> = {
  image: { width: 340, height: 240 },
  text: { width: 340, height: 240 },
  config: { width: 340, height: 240 },
  video: { width: 420, height: 236 },
  audio: { width: 340, height: 120 },
  group: { width: 760, height: 480 },
};

const titleKeys: Record<CanvasNodeType, string> = {
  image: 'canvas.nodeTypes.image',
  text: 'canvas.nodeTypes.text',
  config: 'canvas.nodeTypes.config',
  video: 'canvas.nodeTypes.video',
  audio: 'canvas.nodeTypes.audio',
  group: 'canvas.nodeTypes.group',
};

const defaultMetadataOf: Record<CanvasNodeType, () => NodeMetadata> = {
  image: () => ({ content: '', status: 'idle' }),
  text: () => ({ content: '', status: 'idle', fontSize: 14 }),
  config: () => ({ content: '', status: 'idle', generationMode: 'image' }),
  video: () => ({ content: '', status: 'idle' }),
  audio: () => ({ content: '', status: 'idle' }),
  group: () => ({ status: 'idle' }),
};

function kindDefaults(kind: CanvasNodeType): NodeDefaults {
  const { width, height } = nodeKindSizes[kind];
  return {
    width,
    height,
    // Looked up on every read so the title follows the current language.
    get title() {
      return t(titleKeys[kind]);
    },
    // A fresh record on every read: callers may mutate what they get.
    get metadata() {
      return defaultMetadataOf[kind]();
    },
  };
}

export const nodeKindDefaults: Readonly<Record<CanvasNodeType, NodeDefaults>> = {
  image: kindDefaults('image'),
  text: kindDefaults('text'),
  config: kindDefaults('config'),
  video: kindDefaults('video'),
  audio: kindDefaults('audio'),
  group: kindDefaults('group'),
};

/** Defaults of a type that is neither built in nor registered. */
export function fallbackNodeDefaults(): NodeDefaults {
  return { width: 340, height: 240, title: t('canvas.node.node'), metadata: {} };
}
