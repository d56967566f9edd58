// The toolbar's items for one node: which actions fit its kind and state, and what is shown.
import type { TFunction } from 'i18next';
import { Download, FileUp, Info, Minus, Plus, RotateCcw, Settings2, SquarePen, Star, Trash2, Wand2 } from 'lucide-react';
import type { ReactNode } from 'react';

import type { CanvasNode } from '../../canvas-model/types';
import { buildImageToolItems, type ImageToolHandlers } from './imageTools';
import type { QuickToolsPrefs } from './quickToolsPrefs';

export interface NodeToolItem {
  id: string;
  title: string;
  label?: string;
  icon: ReactNode;
  active?: boolean;
  danger?: boolean;
  onClick(): void;
  /** No handler yet: left out of the toolbar, kept in the quick-tools choice. */
  unavailable?: boolean;
}

export interface NodeActionHandlers {
  onInfo?(node: CanvasNode): void;
  onDelete?(node: CanvasNode): void;
  onRetry?(node: CanvasNode): void;
  onSaveAsset?(node: CanvasNode): void;
  onDownload?(node: CanvasNode): void;
  onToggleDialog?(node: CanvasNode): void;
  onGenerateImage?(node: CanvasNode): void;
  onDecreaseFont?(node: CanvasNode): void;
  onIncreaseFont?(node: CanvasNode): void;
  onUpload?(node: CanvasNode): void;
}

export type ToolbarHandlers = NodeActionHandlers & ImageToolHandlers;

export const hasContent = (node: CanvasNode) => typeof node.metadata.content === 'string' && node.metadata.content !== '';

const size = 16;

/** Every item that fits the node, in toolbar order, before the quick-tools choice applies. */
export function buildNodeToolItems(node: CanvasNode, h: ToolbarHandlers, t: TFunction): NodeToolItem[] {
  const kind = node.type;
  const content = hasContent(node);
  const media = kind === 'image' || kind === 'video' || kind === 'audio';
  const items: NodeToolItem[] = [];
  const add = (when: boolean, handler: ((n: CanvasNode) => void) | undefined, item: Omit<NodeToolItem, 'onClick' | 'unavailable'>) => {
    if (when) items.push({ ...item, unavailable: !handler, onClick: () => handler?.(node) });
  };
  add(true, h.onInfo, { id: 'info', title: t('canvas.nodeToolbar.infoTitle'), label: t('canvas.nodeToolbar.info'), icon: <Info size={size} /> });
  add(true, h.onDelete, { id: 'delete', title: t('canvas.nodeToolbar.removeTitle'), label: t('common.delete'), icon: <Trash2 size={size} />, danger: true });
  add(node.metadata.status === 'error', h.onRetry, { id: 'retry', title: t('canvas.nodeToolbar.retryTitle'), label: t('canvas.node.retry'), icon: <RotateCcw size={size} /> });
  add(((kind === 'image' || kind === 'video') && content) || kind === 'text', h.onSaveAsset, {
    id: 'saveAsset',
    title: t('common.addToAssets'),
    label: t('canvas.nodeToolbar.saveAsset'),
    icon: <Star size={size} />,
  });
  const downloadTitle = kind === 'audio' ? 'canvas.nodeToolbar.downloadAudio' : kind === 'video' ? 'canvas.nodeToolbar.downloadVideo' : 'canvas.nodeToolbar.downloadImage';
  add(media && content, h.onDownload, { id: 'download', title: t(downloadTitle), label: t('common.download'), icon: <Download size={size} /> });
  add(kind === 'video', h.onToggleDialog, { id: 'edit', title: t('common.edit'), label: t('common.edit'), icon: <SquarePen size={size} /> });
  add(kind === 'text', h.onGenerateImage, { id: 'generateImage', title: t('canvas.node.generateImage'), label: t('canvas.node.generate'), icon: <Wand2 size={size} /> });
  add(kind === 'config', h.onToggleDialog, { id: 'config', title: t('canvas.configNode.title'), label: t('canvas.configNode.title'), icon: <Settings2 size={size} /> });
  add(kind === 'text', h.onDecreaseFont, { id: 'decreaseFont', title: t('canvas.nodeToolbar.decreaseFont'), label: t('canvas.nodeToolbar.zoomOut'), icon: <Minus size={size} /> });
  add(kind === 'text', h.onIncreaseFont, { id: 'increaseFont', title: t('canvas.nodeToolbar.increaseFont'), label: t('canvas.nodeToolbar.zoomIn'), icon: <Plus size={size} /> });
  const upload = (id: string, key: string) => add(true, h.onUpload, { id, title: t(key), label: t(key), icon: <FileUp size={size} /> });
  if (kind === 'image' && !content) upload('uploadImage', 'canvas.nodeToolbar.uploadImage');
  if (kind === 'video') upload('uploadVideo', content ? 'canvas.nodeToolbar.replaceVideo' : 'canvas.nodeToolbar.uploadVideo');
  if (kind === 'audio') upload('uploadAudio', content ? 'canvas.nodeToolbar.replaceAudio' : 'canvas.nodeToolbar.uploadAudio');
  if (kind === 'image' && content) items.push(...buildImageToolItems(node, h, t));
  return items;
}

/** The items a quick-tools image toolbar chooses from: the full list without retry. */
export const quickToolChoices = (items: NodeToolItem[]) => items.filter((i) => i.id !== 'retry');

export interface ShownToolbar {
  items: NodeToolItem[];
  showLabels: boolean;
  /** An image node with content ends with the quick-tools button. */
  withMore: boolean;
}

/** What the toolbar shows for the node under the current quick-tools choice. */
export function shownToolbar(node: CanvasNode, all: NodeToolItem[], prefs: QuickToolsPrefs, extraTools: NodeToolItem[] = []): ShownToolbar {
  const available = all.filter((i) => !i.unavailable);
  if (node.type === 'image' && hasContent(node)) {
    const chosen = new Set(prefs.ids);
    return { items: available.filter((i) => chosen.has(i.id)), showLabels: prefs.showLabels, withMore: true };
  }
  return { items: [...available, ...extraTools], showLabels: node.type === 'image' ? prefs.showLabels : true, withMore: false };
}
