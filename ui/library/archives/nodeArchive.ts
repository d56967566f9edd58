// Element archives: one entry per canvas node, no manifest.
import { t } from '../../app/i18n';
import { isDataUrl, mediaDataUrlToBlob } from '../../canvas-model/media/storageKeys';
import type { CanvasNode } from '../../canvas-model/types';
import { saveZipToDownloads, type SavedFile } from './downloads';
import { createNameReserver, projectFileExtension, sanitizeZipName } from './names';
import { readStoredBlob, type ArchiveBlobReader } from './projectArchive';
import type { ZipEntry } from './zipWriter';

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/** What a node without a stored blob becomes: its text, its data-URL content, or its record. */
function fallbackEntry(node: CanvasNode): { data: ZipEntry['data']; extension: string } {
  const metadata = (node.metadata ?? {}) as Record<string, unknown>;
  if (node.type === 'text') return { data: text(metadata.content) ?? text(metadata.prompt) ?? '', extension: 'txt' };
  const content = text(metadata.content);
  if (content && isDataUrl(content)) {
    try {
      const blob = mediaDataUrlToBlob(content.trim());
      return { data: blob, extension: projectFileExtension(blob.type) };
    } catch {
      // Not decodable: archived as its record below.
    }
  }
  return { data: JSON.stringify(node, null, 2), extension: 'json' };
}

/**
 * The entries of an element archive. Names are handed out as entries become ready: nodes that
 * need no reading at once, in node order, then the stored blobs as they arrive.
 */
export async function planNodeEntries(nodes: readonly CanvasNode[], reader?: ArchiveBlobReader): Promise<ZipEntry[]> {
  const reserve = createNameReserver();
  const entries: ZipEntry[] = [];
  const add = (base: string, extension: string, data: ZipEntry['data']) => entries.push({ name: reserve(base, extension), data });
  await Promise.all(
    nodes.map(async (node) => {
      const base = sanitizeZipName(node.title || node.type || '') || t('canvas.export.item');
      const key = text((node.metadata as Record<string, unknown> | undefined)?.storageKey);
      const blob = key ? await readStoredBlob(key, reader) : undefined;
      if (blob && key) {
        add(base, projectFileExtension(blob.type, key), blob);
        return;
      }
      const fallback = fallbackEntry(node);
      add(base, fallback.extension, fallback.data);
    }),
  );
  return entries;
}

export async function exportNodesZip(nodes: readonly CanvasNode[], name: string = t('canvas.export.defaultNodesName')): Promise<SavedFile> {
  return saveZipToDownloads(await planNodeEntries(nodes), `${sanitizeZipName(name)}.zip`);
}
