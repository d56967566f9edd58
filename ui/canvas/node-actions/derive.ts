// Nodes made from a node: the reverse-prompt pair beside a picture, and an image configuration
// fed by a text node. Both only build; nothing runs until the user starts the config node.
import { t } from '../../app/i18n';
import { defaultAiConfig } from '../../ai/defaults';
import type { AiConfig } from '../../ai/types';
import { randomId } from '../../canvas-model/ids';
import { nodeKindSizes } from '../../canvas-model/nodeKinds';
import { createNode } from '../../canvas-model/nodes';
import type { CanvasConnection, CanvasNode } from '../../canvas-model/types';
import { newConfigNodeMetadata } from '../configNodeExtras';
import { withShownText } from '../textAlternatives';
import { centreRightOf } from './placement';

export interface Derived {
  nodes: CanvasNode[];
  connections: CanvasConnection[];
  /** The node that takes the selection and the panel. */
  focusId: string;
}

/** A node made from another: a fresh random id, and the kind's title unless one is given. */
export const derivedNode = (type: string, centre: { x: number; y: number }, metadata: CanvasNode['metadata'], title?: string): CanvasNode => {
  const made = createNode(type, centre, metadata);
  return { ...made, id: randomId(), title: title ?? made.title };
};

const link = (fromNodeId: string, toNodeId: string): CanvasConnection => ({ id: randomId(), fromNodeId, toNodeId });

/** The text and config nodes that ask a text model for the picture's prompt; none for an empty image node. */
export function reversePromptNodes(image: CanvasNode, config: AiConfig): Derived | undefined {
  if (image.type !== 'image' || !image.metadata.content) return undefined;
  const preset = t('canvas.projectPage.reversePreset');
  const text = derivedNode('text', centreRightOf(image, nodeKindSizes.text.width), { content: preset, prompt: preset, status: 'success', fontSize: 14 }, t('canvas.projectPage.reverseTitle'));
  const cfg = derivedNode(
    'config',
    centreRightOf(text, nodeKindSizes.config.width),
    {
      generationMode: 'text',
      model: config.textModel || config.model || defaultAiConfig().textModel,
      count: 1,
      composerContent: t('canvas.reverseComposer', { imageId: image.id, textId: text.id }),
    },
    t('canvas.projectPage.reverseConfigTitle'),
  );
  return { nodes: [text, cfg], connections: [link(image.id, cfg.id), link(text.id, cfg.id)], focusId: cfg.id };
}

/** What a text node feeds into an image run: its own text, trimmed, else its prompt. */
export function textForImage(node: CanvasNode): string {
  const content = typeof node.metadata.content === 'string' ? node.metadata.content.trim() : '';
  if (content) return content;
  return typeof node.metadata.prompt === 'string' ? node.metadata.prompt.trim() : '';
}

/** The config node an image run from the text node starts with, and the text node settled on its text. */
export function imageFromTextNodes(textNode: CanvasNode, config: AiConfig): (Derived & { source: CanvasNode }) | undefined {
  const text = textForImage(textNode);
  if (!text) return undefined;
  const cfg = derivedNode('config', centreRightOf(textNode, nodeKindSizes.config.width), { ...newConfigNodeMetadata(config), prompt: '' });
  const source = { ...textNode, metadata: { ...withShownText(textNode.metadata, text), prompt: text, status: 'success' as const } };
  return { nodes: [cfg], connections: [link(textNode.id, cfg.id)], focusId: cfg.id, source };
}
