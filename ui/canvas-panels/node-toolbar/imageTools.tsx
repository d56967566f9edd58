// The optional image tools of the image-node toolbar, in the order the quick-tools choice keeps.
import type { TFunction } from 'i18next';
import { Brush, Copy, Crop, Eye, Grid2x2, ImageUp, Lock, LockOpen, Maximize2, Rotate3d, Sparkles, WandSparkles } from 'lucide-react';
import type { ReactNode } from 'react';

import type { CanvasNode } from '../../canvas-model/types';
import type { NodeToolItem } from './toolItems';

export interface ImageToolHandlers {
  onCopyPrompt?(node: CanvasNode): void;
  onReversePrompt?(node: CanvasNode): void;
  onUpload?(node: CanvasNode): void;
  onToggleFreeResize?(node: CanvasNode): void;
  onMaskEdit?(node: CanvasNode): void;
  onCrop?(node: CanvasNode): void;
  onSplit?(node: CanvasNode): void;
  onUpscale?(node: CanvasNode): void;
  onSuperResolve?(node: CanvasNode): void;
  onAngle?(node: CanvasNode): void;
  onViewImage?(node: CanvasNode): void;
}

type NodeText = string | ((node: CanvasNode) => string);

export interface ImageToolDefinition {
  id: string;
  defaultVisible: boolean;
  /** Catalogue keys, or a function of the node giving one. */
  label: NodeText;
  title: NodeText;
  icon(node: CanvasNode): ReactNode;
  active?(node: CanvasNode): boolean;
  /** The handler this tool calls; a tool whose handler is absent is not offered. */
  handler: keyof ImageToolHandlers;
}

export function resolveLabel(text: NodeText, node: CanvasNode): string {
  return typeof text === 'function' ? text(node) : text;
}

const free = (n: CanvasNode) => n.metadata.freeResize === true;
const icon = (el: ReactNode) => () => el;
const size = 16;

export const optionalImageTools: readonly ImageToolDefinition[] = [
  { id: 'copyPrompt', defaultVisible: true, label: 'canvas.imageTools.copyPrompt', title: 'canvas.imageTools.copyPromptTitle', icon: icon(<Copy size={size} />), handler: 'onCopyPrompt' },
  { id: 'reversePrompt', defaultVisible: true, label: 'canvas.imageTools.reversePrompt', title: 'canvas.imageTools.reversePromptTitle', icon: icon(<WandSparkles size={size} />), handler: 'onReversePrompt' },
  { id: 'replace', defaultVisible: true, label: 'canvas.imageTools.replace', title: 'canvas.imageTools.replace', icon: icon(<ImageUp size={size} />), handler: 'onUpload' },
  {
    id: 'resize',
    defaultVisible: false,
    label: (n) => (free(n) ? 'canvas.imageTools.free' : 'canvas.imageTools.locked'),
    title: (n) => (free(n) ? 'canvas.imageTools.lockTitle' : 'canvas.imageTools.freeTitle'),
    icon: (n) => (free(n) ? <LockOpen size={size} /> : <Lock size={size} />),
    active: free,
    handler: 'onToggleFreeResize',
  },
  { id: 'maskEdit', defaultVisible: true, label: 'canvas.imageTools.mask', title: 'canvas.imageTools.maskTitle', icon: icon(<Brush size={size} />), handler: 'onMaskEdit' },
  { id: 'crop', defaultVisible: true, label: 'canvas.imageTools.crop', title: 'canvas.imageTools.cropTitle', icon: icon(<Crop size={size} />), handler: 'onCrop' },
  { id: 'split', defaultVisible: true, label: 'canvas.imageTools.split', title: 'canvas.imageTools.splitTitle', icon: icon(<Grid2x2 size={size} />), handler: 'onSplit' },
  { id: 'upscale', defaultVisible: true, label: 'canvas.imageTools.upscale', title: 'canvas.imageTools.upscaleTitle', icon: icon(<Maximize2 size={size} />), handler: 'onUpscale' },
  { id: 'superResolve', defaultVisible: false, label: 'canvas.imageTools.superResolve', title: 'canvas.imageTools.superResolveTitle', icon: icon(<Sparkles size={size} />), handler: 'onSuperResolve' },
  { id: 'angle', defaultVisible: false, label: 'canvas.imageTools.angle', title: 'canvas.imageTools.angleTitle', icon: icon(<Rotate3d size={size} />), handler: 'onAngle' },
  { id: 'view', defaultVisible: true, label: 'canvas.imageTools.view', title: 'canvas.imageTools.viewTitle', icon: icon(<Eye size={size} />), handler: 'onViewImage' },
];

/** The image tools as toolbar items, labels in the current language; `unavailable` marks tools without a handler. */
export function buildImageToolItems(node: CanvasNode, handlers: ImageToolHandlers, t: TFunction): NodeToolItem[] {
  return optionalImageTools.map((tool) => {
    const run = handlers[tool.handler];
    return {
      id: tool.id,
      title: t(resolveLabel(tool.title, node)),
      label: t(resolveLabel(tool.label, node)),
      icon: tool.icon(node),
      active: tool.active?.(node),
      unavailable: !run,
      onClick: () => run?.(node),
    };
  });
}
