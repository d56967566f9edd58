// The shapes shared by the runs: what a run asks of the services and of the page, the items of
// a batch, and what each kind of run is handed.
import type { ChatMessage, GeneratedImage, ReferenceImage, SignalOption, VideoRequestOptions, VideoResult } from '../../ai/requestTypes';
import type { AiConfig } from '../../ai/types';
import type { NodeInputs } from '../../canvas-model/nodeInputs';
import type { CanvasConnection, CanvasNode, NodeMetadata, StoredMedia } from '../../canvas-model/types';
import type { NodeWrites } from './nodeWrites';
import type { RunRegistry } from './runRegistry';
import type { GenerationMode } from './runConfig';

export interface GenerationRun {
  targetNodeId: string;
  originNodeId: string;
  runningNodeId: string;
  controller: AbortController;
}

export interface BatchImage {
  id: string;
  status: 'idle' | 'loading' | 'success' | 'error';
  content: string;
  storageKey?: string;
  naturalWidth: number;
  naturalHeight: number;
  bytes: number;
  mimeType: string;
  errorDetails?: string;
}

export interface BatchText {
  id: string;
  status: 'idle' | 'loading' | 'success' | 'error';
  content: string;
  errorDetails?: string;
}

/** The service calls a run makes; the page passes the real clients, tests their own. */
export interface GenerationClients {
  generateImages(config: AiConfig, prompt: string, options?: SignalOption): Promise<GeneratedImage[]>;
  editImages(config: AiConfig, prompt: string, references: ReferenceImage[], mask?: ReferenceImage, options?: SignalOption): Promise<GeneratedImage[]>;
  generateText(config: AiConfig, messages: ChatMessage[], onDelta: (textSoFar: string) => void, options?: SignalOption): Promise<string>;
  generateVideo(config: AiConfig, prompt: string, referenceImages: ReferenceImage[], options: VideoRequestOptions): Promise<VideoResult>;
  storeVideoResult(result: VideoResult): Promise<StoredMedia>;
  generateSpeech(config: AiConfig, text: string, options?: SignalOption): Promise<Blob>;
  storeSpeechAudio(blob: Blob, format: string): Promise<StoredMedia>;
  uploadImage(source: string, options: { signal: AbortSignal }): Promise<StoredMedia>;
  inlineReferenceImages(inputs: NodeInputs, options: { signal?: AbortSignal }): Promise<NodeInputs>;
  loadStoredReferences(metadata: NodeMetadata): Promise<ReferenceImage[] | undefined>;
}

/** What a run needs of the page: current state, functional setters and the page's notices. */
export interface GenerationHost {
  getNodes(): CanvasNode[];
  getConnections(): CanvasConnection[];
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setConnections(update: (connections: CanvasConnection[]) => CanvasConnection[]): void;
  getConfig(): AiConfig;
  isAiConfigReady(config: AiConfig, model: string): boolean;
  openConfigDialog(): void;
  /** The nodes shown as running, one entry per node. */
  setRunningNodeIds(update: (current: ReadonlySet<string>) => ReadonlySet<string>): void;
  /** The node becomes the only selection, the selected connection clears and its panel opens. */
  focusRunNode(nodeId: string): void;
  closePanel(nodeId: string): void;
  collapseBatch(nodeId: string): void;
  closeEditors?(): void;
  showError(text: string): void;
  showWarning(text: string): void;
  confirm(options: { title: string; content: string; okText: string; cancelText: string; onOk(): void }): void;
}

export interface MaskEdit {
  prompt: string;
  maskDataUrl: string;
}

export interface RunContext {
  node: CanvasNode;
  mode: GenerationMode;
  promptText: string;
  configuration: AiConfig;
  inputs: NodeInputs;
  prompt: string;
  controller: AbortController;
  /** The node that receives the result, once the branch has chosen it. */
  target?: string;
}

/** What every kind of run works with: the page, the services, the registry and the write-back helpers. */
export interface RunKit {
  host: GenerationHost;
  clients: GenerationClients;
  registry: RunRegistry;
  write: NodeWrites;
}
