// Binds the generation runs to the canvas page: its live state, the AI configuration store,
// the real clients and the page's toasts and confirmations.
import { App as AntdApp } from 'antd';
import { useEffect, useRef, useState, type MutableRefObject } from 'react';

import { editImages, generateImages } from '../../ai/imageClient';
import { generateSpeech, storeSpeechAudio } from '../../ai/speechClient';
import { generateText } from '../../ai/textClient';
import { generateVideo, storeVideoResult } from '../../ai/videoClient';
import { useAiConfigStore } from '../../ai/aiConfigStore';
import { registerE2EHook } from '../../app/e2eHooks';
import { inlineReferenceImages, loadStoredReferences } from '../../canvas-model/nodeInputs';
import type { CanvasConnection, CanvasNode } from '../../canvas-model/types';
import { canvasMediaHooks } from '../mediaHooks';
import { createGenerationRuns, type GenerationRuns } from './generationRuns';
import type { GenerationClients, GenerationHost } from './runTypes';

export const pageClients: GenerationClients = {
  generateImages,
  editImages,
  generateText,
  generateVideo,
  storeVideoResult,
  generateSpeech,
  storeSpeechAudio,
  uploadImage: (source, options) => canvasMediaHooks().uploadImage(source, options),
  inlineReferenceImages,
  loadStoredReferences: (metadata) => loadStoredReferences(metadata, (key, fallback) => canvasMediaHooks().resolveImageUrl(key, fallback)),
};

export interface GenerationPageBinding {
  nodesRef: MutableRefObject<CanvasNode[]>;
  connectionsRef: MutableRefObject<CanvasConnection[]>;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setConnections(update: (connections: CanvasConnection[]) => CanvasConnection[]): void;
  focusRunNode(id: string): void;
  closePanel(id: string): void;
  collapseBatch(id: string): void;
}

export function useGenerationRuns(binding: GenerationPageBinding, clients: GenerationClients = pageClients): { runs: GenerationRuns; runningNodeIds: ReadonlySet<string> } {
  const { message, modal } = AntdApp.useApp();
  const [runningNodeIds, setRunningNodeIds] = useState<ReadonlySet<string>>(() => new Set());
  const live = useRef({ binding, message, modal });
  live.current = { binding, message, modal };
  const runsRef = useRef<GenerationRuns | null>(null);
  if (!runsRef.current) {
    const host: GenerationHost = {
      getNodes: () => live.current.binding.nodesRef.current,
      getConnections: () => live.current.binding.connectionsRef.current,
      setNodes: (update) => live.current.binding.setNodes(update),
      setConnections: (update) => live.current.binding.setConnections(update),
      getConfig: () => useAiConfigStore.getState().currentAiConfig(),
      isAiConfigReady: (config, model) => useAiConfigStore.getState().isAiConfigReady(config, model),
      openConfigDialog: () => useAiConfigStore.getState().openConfigDialog(true),
      setRunningNodeIds,
      focusRunNode: (id) => live.current.binding.focusRunNode(id),
      closePanel: (id) => live.current.binding.closePanel(id),
      collapseBatch: (id) => live.current.binding.collapseBatch(id),
      showError: (text) => void live.current.message.error(text),
      showWarning: (text) => void live.current.message.warning(text),
      confirm: ({ title, content, okText, cancelText, onOk }) =>
        void live.current.modal.confirm({ title, content, okText, cancelText, okButtonProps: { danger: true }, onOk }),
    };
    runsRef.current = createGenerationRuns(host, clients);
  }
  const runs = runsRef.current;
  // Leaving the page ends its runs; their requests close instead of spending credit unseen.
  useEffect(() => () => runs.abortAll(), [runs]);
  return { runs, runningNodeIds };
}

// Lets the end-to-end suite point the configuration at its own servers.
registerE2EHook('aiConfigStore', useAiConfigStore);
