// Keeping a node's text, picture or video in My Assets.
import { t } from '../../app/i18n';
import type { NewAsset } from '../../canvas-model/assetStore';
import { estimateDataUrlBytes } from '../../canvas-model/format';
import type { CanvasNode } from '../../canvas-model/types';

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

function titleOf(node: CanvasNode, fallbackKey: string): string {
  const prompt = str(node.metadata.prompt).trim();
  return prompt ? Array.from(prompt).slice(0, 24).join('') : t(fallbackKey);
}

/** The asset a node becomes, or the catalogue key of why it cannot. */
export function assetFromNode(node: CanvasNode): { asset: NewAsset } | { error: string } {
  const m = node.metadata;
  const content = str(m.content);
  const base = { tags: [], source: 'Canvas' };
  if (node.type === 'text') {
    const text = content.trim();
    if (!text) return { error: 'canvas.projectPage.noTextToSave' };
    return { asset: { ...base, kind: 'text', title: titleOf(node, 'canvas.projectPage.canvasText'), coverUrl: '', data: { content: text }, metadata: { source: 'canvas', nodeId: node.id } } };
  }
  const meta = { source: 'canvas' as const, nodeId: node.id, prompt: str(m.prompt) };
  if (node.type === 'video') {
    if (!content) return { error: 'canvas.projectPage.noVideoToSave' };
    return {
      asset: {
        ...base,
        kind: 'video',
        title: titleOf(node, 'canvas.projectPage.canvasVideo'),
        coverUrl: '',
        data: { url: content, storageKey: m.storageKey, width: node.width, height: node.height, bytes: num(m.bytes) ?? 0, mimeType: str(m.mimeType) || 'video/mp4' },
        metadata: meta,
      },
    };
  }
  if (!content) return { error: 'canvas.projectPage.noImageToSave' };
  // A stored picture is referred to by its key alone; its object URL dies with the page.
  const dataUrl = m.storageKey ? '' : content;
  return {
    asset: {
      ...base,
      kind: 'image',
      title: titleOf(node, 'canvas.projectPage.canvasImage'),
      coverUrl: content,
      data: {
        dataUrl,
        storageKey: m.storageKey,
        width: num(m.naturalWidth) || node.width,
        height: num(m.naturalHeight) || node.height,
        bytes: num(m.bytes) ?? estimateDataUrlBytes(dataUrl),
        mimeType: str(m.mimeType) || 'image/png',
      },
      metadata: meta,
    },
  };
}

export interface AssetNotices {
  success(text: string): void;
  error(text: string): void;
}

export function saveNodeToAssets(node: CanvasNode, addAsset: (asset: NewAsset) => string, notices: AssetNotices): string | undefined {
  const made = assetFromNode(node);
  if ('error' in made) {
    notices.error(t(made.error));
    return undefined;
  }
  const id = addAsset(made.asset);
  notices.success(t('common.addedToAssets'));
  return id;
}
