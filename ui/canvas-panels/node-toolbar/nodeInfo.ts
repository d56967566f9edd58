// What the node information dialog lists, and the node as JSON with image data left out.
import type { TFunction } from 'i18next';

import { estimateDataUrlBytes, formatBytes } from '../../canvas-model/format';
import { getNodeTypeDefinition } from '../../canvas-model/nodeRegistry';
import type { CanvasNode } from '../../canvas-model/types';

export interface InfoRow {
  label: string;
  value: string;
}

export function nodeTypeName(node: CanvasNode, t: TFunction): string {
  switch (node.type) {
    case 'group':
      return t('canvas.node.group');
    case 'config':
      return t('canvas.configNode.title');
    case 'image':
    case 'video':
    case 'text':
      return t(`assets.kinds.${node.type}`);
    case 'audio':
      return t('canvas.nodeTypes.audio');
    default:
      return getNodeTypeDefinition(node.type)?.title || node.type;
  }
}

export function nodeInfoRows(node: CanvasNode, t: TFunction): InfoRow[] {
  const m = node.metadata;
  const rows: InfoRow[] = [
    { label: 'ID', value: node.id },
    { label: t('canvas.nodeToolbar.name'), value: node.title || t('canvas.node.untitled') },
    { label: t('canvas.nodeToolbar.type'), value: nodeTypeName(node, t) },
    { label: t('canvas.nodeToolbar.size'), value: `${Math.round(node.width)} x ${Math.round(node.height)}` },
    { label: t('canvas.nodeToolbar.position'), value: `${Math.round(node.position.x)}, ${Math.round(node.position.y)}` },
    { label: t('canvas.nodeToolbar.status'), value: m.status || 'idle' },
  ];
  if (node.type === 'image' && Array.isArray(m.images) && m.images.length > 1) {
    rows.push({ label: t('canvas.nodeToolbar.imageGroup'), value: t('canvas.configNode.images', { count: m.images.length }) });
  }
  if (typeof m.prompt === 'string' && m.prompt !== '') rows.push({ label: t('canvas.configNode.prompt'), value: m.prompt });
  if (node.type === 'image' && typeof m.content === 'string') {
    const bytes = estimateDataUrlBytes(m.content);
    if (bytes > 0) rows.push({ label: t('canvas.nodeToolbar.imageSize'), value: formatBytes(bytes) });
  }
  return rows;
}

export const redactedImage = '[base64 image]';

/** The node as indented JSON; every "content" holding image data, at any depth, is written as a marker. */
export function nodeJson(node: CanvasNode): string {
  return JSON.stringify(node, (key, value) => (key === 'content' && typeof value === 'string' && value.startsWith('data:image/') ? redactedImage : value), 2);
}
