// Turning a stored project into the editing state: interrupted runs become errors and media
// URLs are rebuilt from storage keys. Nothing here throws, so opening always completes.
import { t } from '../app/i18n';
import type { CanvasNode, ChatSession, NodeMetadata, StoredMedia } from '../canvas-model/types';
import { canvasMediaHooks } from './mediaHooks';

export const storeImageTimeoutMs = 15_000;

interface BatchItem {
  id?: string;
  status?: string;
  content?: string;
  storageKey?: string;
  errorDetails?: string;
  [key: string]: unknown;
}

const asItems = (v: unknown): BatchItem[] | undefined => (Array.isArray(v) ? (v as BatchItem[]) : undefined);

/**
 * Loading nodes and batch items with no run behind them become errors reading the interrupted
 * text. At opening no run is alive; after undo or redo, nodes a live run still serves are kept.
 * The same list comes back when nothing was loading.
 */
export function markInterruptedRuns(nodes: CanvasNode[], hasLiveRun: (nodeId: string) => boolean = () => false): CanvasNode[] {
  const text = t('canvas.generation.interrupted');
  const mark = (items: BatchItem[] | undefined) =>
    items?.some((i) => i?.status === 'loading') ? items.map((i) => (i?.status === 'loading' ? { ...i, status: 'error', errorDetails: text } : i)) : items;
  let changed = false;
  const next = nodes.map((node) => {
    if (hasLiveRun(node.id)) return node;
    const m = node.metadata;
    const images = mark(asItems(m.images));
    const texts = mark(asItems(m.texts));
    const loading = m.status === 'loading';
    if (!loading && images === m.images && texts === m.texts) return node;
    const metadata: NodeMetadata = { ...m };
    if (loading) Object.assign(metadata, { status: 'error', errorDetails: text });
    if (images) metadata.images = images;
    if (texts) metadata.texts = texts;
    changed = true;
    return { ...node, metadata };
  });
  return changed ? next : nodes;
}

export const isBlobUrl = (text: unknown) => typeof text === 'string' && text.trim().toLowerCase().startsWith('blob:');

export function isStorableImageUrl(text: unknown): boolean {
  if (typeof text !== 'string') return false;
  const v = text.trim().toLowerCase();
  return v.startsWith('data:image/') || v.startsWith('http://') || v.startsWith('https://');
}

export function storedImageMetadata(stored: StoredMedia) {
  return {
    content: stored.url,
    storageKey: stored.storageKey,
    naturalWidth: stored.width,
    naturalHeight: stored.height,
    bytes: stored.bytes,
    mimeType: stored.mimeType,
  };
}

export async function storeImageWithTimeout(source: string): Promise<StoredMedia | undefined> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), storeImageTimeoutMs);
  try {
    return await Promise.race([
      canvasMediaHooks().uploadImage(source, { signal: controller.signal }),
      new Promise<undefined>((resolve) => controller.signal.addEventListener('abort', () => resolve(undefined))),
    ]);
  } catch {
    return undefined;
  } finally {
    clearTimeout(timer);
  }
}

export async function resolveStoredUrl(key: string, fallback: string): Promise<string> {
  try {
    return await canvasMediaHooks().resolveImageUrl(key, fallback);
  } catch {
    return isBlobUrl(fallback) ? '' : fallback;
  }
}

/** Steps shared by a node and its batch items: the URL from the key, or an inline image stored now. */
async function relink(content: unknown, storageKey: unknown): Promise<{ url: string; stored?: StoredMedia }> {
  let url = typeof content === 'string' ? content : '';
  const key = typeof storageKey === 'string' && storageKey ? storageKey : undefined;
  if (key) url = await resolveStoredUrl(key, url);
  else if (isBlobUrl(url)) url = '';
  if (!key && isStorableImageUrl(url)) {
    const stored = await storeImageWithTimeout(url);
    if (stored) return { url, stored };
  }
  return { url };
}

export async function restoreBatchImage(item: BatchItem): Promise<BatchItem> {
  const { url, stored } = await relink(item.content, item.storageKey);
  if (stored) return { ...item, ...storedImageMetadata(stored) };
  return { ...item, content: url };
}

async function restoreImageNode(node: CanvasNode): Promise<CanvasNode> {
  const m = node.metadata;
  const listed = asItems(m.images);
  const images = listed ? await Promise.all(listed.map(restoreBatchImage)) : undefined;
  const fallback = images?.find((i) => i.id === m.primaryImageId) ?? images?.find((i) => i.content) ?? images?.[0];
  const { url, stored } = await relink(m.content, m.storageKey);
  if (stored) return { ...node, metadata: { ...m, ...storedImageMetadata(stored), ...(images ? { images } : {}) } };
  const content = !url && fallback?.content ? fallback.content : url;
  const metadata: NodeMetadata = { ...m, content };
  const key = m.storageKey || fallback?.storageKey;
  if (key) metadata.storageKey = key;
  else delete metadata.storageKey;
  if (images) metadata.images = images;
  return { ...node, metadata };
}

async function restoreMediaNode(node: CanvasNode): Promise<CanvasNode> {
  const key = node.metadata.storageKey;
  if (typeof key !== 'string' || !key) return node;
  const content = typeof node.metadata.content === 'string' ? node.metadata.content : '';
  try {
    return { ...node, metadata: { ...node.metadata, content: await canvasMediaHooks().resolveMediaUrl(key, content) } };
  } catch {
    return node;
  }
}

export function restoreNodeMedia(nodes: CanvasNode[]): Promise<CanvasNode[]> {
  return Promise.all(
    nodes.map((n) => {
      if (n.type === 'image') return restoreImageNode(n);
      if (n.type === 'video' || n.type === 'audio') return restoreMediaNode(n);
      return Promise.resolve(n);
    }),
  );
}

export async function restoreChatSessions(sessions: ChatSession[] | undefined): Promise<ChatSession[]> {
  if (!Array.isArray(sessions)) return [];
  return Promise.all(
    sessions.map(async (session) => ({
      ...session,
      messages: await Promise.all(
        (session.messages ?? []).map(async (message) => {
          if (!Array.isArray(message.references)) return message;
          const references = await Promise.all(
            message.references.map(async (ref) => {
              let dataUrl = typeof ref.dataUrl === 'string' ? ref.dataUrl : '';
              if (ref.storageKey) dataUrl = await resolveStoredUrl(ref.storageKey, dataUrl);
              if (dataUrl.startsWith('data:image/')) {
                const stored = await storeImageWithTimeout(dataUrl);
                if (stored) return { ...ref, dataUrl: stored.url, storageKey: stored.storageKey };
              } else if (dataUrl.startsWith('blob:')) dataUrl = '';
              return { ...ref, dataUrl };
            }),
          );
          return { ...message, references };
        }),
      ),
    })),
  );
}
