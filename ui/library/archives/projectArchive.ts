// Project archives: "projects.json" and every medium the projects refer to.
import { registerE2EHook } from '../../app/e2eHooks';
import { t } from '../../app/i18n';
import { useCanvasStore } from '../../canvas-model/canvasStore';
import { getImageBlob } from '../../canvas-model/media/imageStore';
import { getMediaBlob } from '../../canvas-model/media/mediaStore';
import { collectStorageKeys, isImageStorageKey, isMediaStorageKey } from '../../canvas-model/media/storageKeys';
import type { CanvasProject } from '../../canvas-model/types';
import { downloadMedia, saveBlobToDownloads, saveZipToDownloads, type SavedFile } from './downloads';
import { projectFileExtension, sanitizeZipName } from './names';
import { checkProjectManifest, exportedFile, manifestText, parseManifest, projectExport, projectManifestName, type ExportedFile } from './records';
import { restoreListedFiles, type RestoreStores } from './restoreBlobs';
import { blobBytes, openZip } from './zipContainer';
import { buildZip, type ZipEntry } from './zipWriter';

export interface ArchiveBlobReader {
  getImageBlob(key: string): Promise<Blob | undefined>;
  getMediaBlob(key: string): Promise<Blob | undefined>;
}

export const pageBlobReader: ArchiveBlobReader = { getImageBlob, getMediaBlob };

export const readStoredBlob = (key: string, reader: ArchiveBlobReader = pageBlobReader) =>
  isImageStorageKey(key) ? reader.getImageBlob(key) : reader.getMediaBlob(key);

/** The entries of the projects' archive, in the order given. */
async function projectsZipEntries(projects: readonly CanvasProject[], reader: ArchiveBlobReader = pageBlobReader): Promise<ZipEntry[]> {
  const media: ZipEntry[] = [];
  const listed = await Promise.all(
    projects.map(async (project) => {
      const files: ExportedFile[] = [];
      const keys = [...collectStorageKeys(project, isMediaStorageKey)];
      await Promise.all(
        keys.map(async (key) => {
          const blob = await readStoredBlob(key, reader);
          if (!blob) return;
          const path = `projects/${project.id}/files/${sanitizeZipName(key)}.${projectFileExtension(blob.type, key)}`;
          files.push(exportedFile(key, path, blob.type || 'application/octet-stream', blob.size));
          media.push({ name: path, data: blob });
        }),
      );
      return { project, files };
    }),
  );
  return [{ name: projectManifestName, data: manifestText(projectExport(listed)) }, ...media];
}

/** The archive of the projects, in the order given. */
export async function buildProjectsZip(projects: readonly CanvasProject[], reader: ArchiveBlobReader = pageBlobReader): Promise<Blob> {
  return buildZip(await projectsZipEntries(projects, reader));
}

export async function exportProjectsZip(projects: readonly CanvasProject[], name: string = t('canvas.export.defaultProjectName')): Promise<SavedFile> {
  return saveZipToDownloads(await projectsZipEntries(projects), `${sanitizeZipName(name)}.zip`);
}

export interface ProjectImportTarget {
  importProject(data: Partial<CanvasProject>): string;
}

export interface ProjectImportResult {
  /** The new projects' ids, in manifest order. */
  ids: string[];
  /** Manifest entries left out because the pages could not show them. */
  skipped: number;
}

/**
 * Reads a project archive back: the manifest is checked first (a project the pages could not
 * show is skipped and counted), then the media of the projects kept are stored one by one
 * (never over a blob already stored), then those projects are added.
 */
export async function importProjectsZip(
  file: Blob,
  target: ProjectImportTarget = useCanvasStore.getState(),
  stores?: RestoreStores,
): Promise<ProjectImportResult> {
  const zip = openZip(await blobBytes(file));
  if (!zip.has(projectManifestName)) throw new Error('missing projects.json');
  zip.checkSizes([projectManifestName]);
  const manifest = checkProjectManifest(parseManifest(zip.read(projectManifestName)));
  const undo = await restoreListedFiles(zip, manifest.files, stores);
  try {
    return { ids: manifest.projects.map((project) => target.importProject(project)), skipped: manifest.skipped };
  } catch (error) {
    await undo().catch(() => undefined);
    throw error;
  }
}

registerE2EHook('archives', { saveBlobToDownloads, downloadMedia, buildProjectsZip, exportProjectsZip, importProjectsZip });
