// Archive manifests: what export writes and the checks import makes before storing anything.
import type { AssetItem } from '../../canvas-model/assetStore';
import { isRecord, reviewProject } from '../../canvas-model/projectRecords';
import type { CanvasProject } from '../../canvas-model/types';

export const archiveApp = 'endless-board';
export const projectArchiveVersion = 3;
export const assetArchiveVersion = 1;
export const projectManifestName = 'projects.json';
export const assetManifestName = 'assets.json';

export interface ExportedFile {
  storageKey: string;
  path: string;
  mimeType: string;
  bytes: number;
}

export interface ProjectExport {
  app: string;
  version: number;
  exportedAt: string;
  projects: Array<{ project: CanvasProject; files: ExportedFile[] }>;
}

export interface AssetExport {
  app: string;
  version: number;
  exportedAt: string;
  assets: AssetItem[];
  files: ExportedFile[];
}

export function exportedFile(storageKey: string, path: string, mimeType: string, bytes: number): ExportedFile {
  return { storageKey, path, mimeType, bytes };
}

export function projectExport(projects: ProjectExport['projects'], exportedAt = new Date()): ProjectExport {
  return { app: archiveApp, version: projectArchiveVersion, exportedAt: exportedAt.toISOString(), projects };
}

export function assetExport(assets: AssetItem[], files: ExportedFile[], exportedAt = new Date()): AssetExport {
  return { app: archiveApp, version: assetArchiveVersion, exportedAt: exportedAt.toISOString(), assets, files };
}

/** Two-space indent; the text is written as UTF-8 without a byte-order mark. */
export const manifestText = (manifest: ProjectExport | AssetExport): string => JSON.stringify(manifest, null, 2);

export class ManifestError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ManifestError';
  }
}

/** A file the import will store: the archive entry at `path` under `storageKey`. */
export interface ImportFile {
  storageKey: string;
  path: string;
  mimeType: string;
}

export function parseManifest(bytes: Uint8Array): Record<string, unknown> {
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    throw new ManifestError('manifest is not JSON');
  }
  if (!isRecord(value)) throw new ManifestError('manifest is not a record');
  return value;
}

function checkFiles(value: unknown): ImportFile[] {
  if (!Array.isArray(value)) throw new ManifestError('files is not a list');
  return value.map((file) => {
    if (!isRecord(file) || typeof file.path !== 'string' || typeof file.storageKey !== 'string' || !file.storageKey.includes(':')) {
      throw new ManifestError('a file has no valid path or storage key');
    }
    return { storageKey: file.storageKey, path: file.path, mimeType: typeof file.mimeType === 'string' ? file.mimeType : '' };
  });
}

export interface CheckedProjectManifest {
  /** The projects the pages can show, in manifest order. */
  projects: Array<Partial<CanvasProject>>;
  /** The files of those projects only. */
  files: ImportFile[];
  /** Entries left out: not a record, a field of the wrong kind, or an unusable file list. */
  skipped: number;
}

/**
 * `projects` must be a list; each entry whose project has a fault (`reviewProject`) or whose
 * file list is unusable is skipped and counted, and the rest import.
 */
export function checkProjectManifest(manifest: Record<string, unknown>): CheckedProjectManifest {
  if (!Array.isArray(manifest.projects)) throw new ManifestError('projects is not a list');
  const projects: Array<Partial<CanvasProject>> = [];
  const files: ImportFile[] = [];
  let skipped = 0;
  manifest.projects.forEach((entry, index) => {
    const review = isRecord(entry) ? reviewProject(entry.project) : { value: null, faults: ['entry'] };
    let listed: ImportFile[] | null = null;
    try {
      // An entry without a file list brings no media.
      listed = isRecord(entry) ? (entry.files === undefined ? [] : checkFiles(entry.files)) : null;
    } catch (error) {
      review.faults.push(error instanceof Error ? error.message : 'files');
    }
    if (!review.value || review.faults.length || !listed) {
      console.warn(`archive project ${index} skipped`, review.faults);
      skipped += 1;
      return;
    }
    projects.push(review.value);
    files.push(...listed);
  });
  return { projects, files, skipped };
}

export interface CheckedAssetManifest {
  assets: AssetItem[];
  files: ImportFile[];
}

export function checkAssetManifest(manifest: Record<string, unknown>): CheckedAssetManifest {
  if (!Array.isArray(manifest.assets)) throw new ManifestError('assets is not a list');
  if (!manifest.assets.every(isRecord)) throw new ManifestError('an asset is not a record');
  return { assets: manifest.assets as unknown as AssetItem[], files: checkFiles(manifest.files) };
}
