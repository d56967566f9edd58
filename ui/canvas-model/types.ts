// Plain records of a canvas document. Projects carry no version field; archives and sync
// move them as they are.

export interface ViewTransform {
  x: number;
  y: number;
  k: number;
}

export interface Point {
  x: number;
  y: number;
}

export type NodeStatus = 'idle' | 'loading' | 'success' | 'error';

/** Open record: writers merge patches and keep every key they do not know. */
export interface NodeMetadata {
  status?: NodeStatus;
  errorDetails?: string;
  content?: string;
  storageKey?: string;
  mimeType?: string;
  bytes?: number;
  naturalWidth?: number;
  naturalHeight?: number;
  durationMs?: number;
  freeResize?: boolean;
  prompt?: string;
  fontSize?: number;
  generationMode?: 'image' | 'text' | 'video' | 'audio';
  composerContent?: string;
  groupId?: string;
  interactive?: boolean;
  size?: string;
  [key: string]: unknown;
}

export interface CanvasNode {
  id: string;
  type: string;
  title: string;
  position: Point;
  width: number;
  height: number;
  metadata: NodeMetadata;
}

export interface CanvasConnection {
  id: string;
  fromNodeId: string;
  toNodeId: string;
}

export type BackgroundMode = 'lines' | 'dots' | 'blank';

export interface ChatReference {
  dataUrl?: string;
  storageKey?: string;
  [key: string]: unknown;
}

export interface ChatSession {
  messages: Array<{ references?: ChatReference[]; [key: string]: unknown }>;
  [key: string]: unknown;
}

export interface CanvasProject {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  nodes: CanvasNode[];
  connections: CanvasConnection[];
  chatSessions: ChatSession[];
  activeChatId: string | null;
  backgroundMode: BackgroundMode;
  showImageInfo: boolean;
  viewport: ViewTransform;
}

export interface NodeDefaults {
  width: number;
  height: number;
  title: string;
  metadata: NodeMetadata;
}

/** What storing a blob returns. */
export interface StoredMedia {
  url: string;
  storageKey?: string;
  width?: number;
  height?: number;
  bytes: number;
  mimeType: string;
  durationMs?: number;
}

export type { ReferenceImage } from '../ai/requestTypes';

export interface GenerationRecord {
  generationType: 'generation' | 'edit';
  model: string;
  size: string;
  quality: string;
  background?: string;
  count: number;
  references: string[];
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type HandleType = 'source' | 'target';

export type ResourceKind = 'image' | 'video' | 'audio' | 'text';

export interface NodeResource {
  kind: ResourceKind;
  url?: string;
  text?: string;
}
