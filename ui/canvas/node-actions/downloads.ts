// Downloading a node's medium or one image of its batch into the Downloads folder.
import type { CanvasNode } from '../../canvas-model/types';
import { downloadMedia, type DownloadRequest, type SavedFile } from '../../library/archives/downloads';
import type { BatchImage } from '../generation/runTypes';

// Fixed texts, in Chinese whatever the language. The notice names the folder the file went to
// when the host says (a browser keeps its own downloads).
export const downloadNotices = {
  done: '已下载到下载文件夹',
  doneIn: (folder: string) => `已下载到 ${folder}`,
  failed: '下载失败',
} as const;

// What follows a media type can end up in a file name: anything but a short plain token falls back.
const plainExtension = /^[a-z0-9][a-z0-9+.-]{0,15}$/i;

/** The extension a picture's address or data URL names, else "png" (object URLs name none). */
export function imageExtensionOf(text: string): string {
  const prefix = 'data:image/';
  let rest: string | undefined;
  if (text.startsWith(prefix)) rest = text.slice(prefix.length);
  else {
    const at = text.indexOf('image/');
    if (at >= 0) rest = text.slice(at + 'image/'.length);
  }
  const ext = rest?.split(';')[0];
  return ext && plainExtension.test(ext) ? ext : 'png';
}

const audioWords = ['wav', 'opus', 'aac', 'flac', 'pcm'] as const;

export function audioExtensionOf(mimeType: string | undefined): string {
  const type = (mimeType ?? '').toLowerCase();
  return audioWords.find((w) => type.includes(w)) ?? 'mp3';
}

export interface DownloadNotices {
  success(text: string): void;
  error(text: string): void;
}

export type Download = (request: DownloadRequest) => Promise<SavedFile | void>;

async function run(request: DownloadRequest, notices: DownloadNotices, download: Download) {
  try {
    const saved = await download(request);
    notices.success(saved?.folder ? downloadNotices.doneIn(saved.folder) : downloadNotices.done);
  } catch (error) {
    notices.error((error instanceof Error && error.message) || downloadNotices.failed);
  }
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const mediaKinds = ['image', 'video', 'audio'];

/** The request a node's download makes, or none for a node without a medium. */
export function nodeDownloadRequest(node: CanvasNode): DownloadRequest | undefined {
  const content = str(node.metadata.content);
  if (!content || !mediaKinds.includes(node.type)) return undefined;
  const ext = node.type === 'video' ? 'mp4' : node.type === 'audio' ? audioExtensionOf(str(node.metadata.mimeType)) : imageExtensionOf(content);
  return { kind: node.type, storageKey: node.metadata.storageKey || undefined, url: content, filename: `canvas-${node.type}-${node.id}.${ext}` };
}

export function batchImageDownloadRequest(node: CanvasNode, itemId: string): DownloadRequest | undefined {
  const items = Array.isArray(node.metadata.images) ? (node.metadata.images as BatchImage[]) : [];
  const item = items.find((i) => i.id === itemId);
  if (!item?.content) return undefined;
  return { kind: 'image', storageKey: item.storageKey || undefined, url: item.content, filename: `canvas-image-${node.id}-${item.id}.${imageExtensionOf(item.content)}` };
}

export async function downloadNode(node: CanvasNode, notices: DownloadNotices, download: Download = downloadMedia): Promise<void> {
  const request = nodeDownloadRequest(node);
  if (request) await run(request, notices, download);
}

export async function downloadBatchImage(node: CanvasNode, itemId: string, notices: DownloadNotices, download: Download = downloadMedia): Promise<void> {
  const request = batchImageDownloadRequest(node, itemId);
  if (request) await run(request, notices, download);
}
