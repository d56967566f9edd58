// A stored Director project made usable in this run.
import { resolveImageUrl } from '../../canvas-model/media/imageStore';
import { resolveMediaUrl } from '../../canvas-model/media/mediaStore';
import { newDirectorShot, type DirectorFrame, type DirectorProject, type DirectorShot } from './directorModel';

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const text = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);

async function relinkFrame(frame: unknown): Promise<DirectorFrame | undefined> {
  if (!isRecord(frame)) return undefined;
  const f = frame as unknown as DirectorFrame;
  return f.storageKey ? { ...f, dataUrl: await resolveImageUrl(f.storageKey, f.dataUrl) } : f;
}

async function restoreShot(record: unknown, n: number): Promise<DirectorShot> {
  const base = newDirectorShot(n);
  if (!isRecord(record)) return base;
  const shot = { ...base, ...(record as Partial<DirectorShot>) } as DirectorShot;
  // A generation reports only to the run that started it: a stored "generating" is over.
  if (shot.status === 'generating') shot.status = 'idle';
  shot.firstFrame = await relinkFrame(shot.firstFrame);
  shot.lastFrame = await relinkFrame(shot.lastFrame);
  if (isRecord(shot.output) && shot.output.storageKey) {
    shot.output = { ...shot.output, url: await resolveMediaUrl(shot.output.storageKey, shot.output.url) };
  }
  if (!shot.firstFrame) delete shot.firstFrame;
  if (!shot.lastFrame) delete shot.lastFrame;
  return shot;
}

/** Fresh URLs from the storage keys; a record without an id is not a project. */
export async function restoreDirectorProject(record: unknown): Promise<DirectorProject | null> {
  if (!isRecord(record) || typeof record.id !== 'string') return null;
  const project = record as unknown as DirectorProject;
  const stored = Array.isArray(project.shots) ? project.shots : [];
  const shots = await Promise.all(stored.map((s, i) => restoreShot(s, i + 1)));
  return {
    ...project,
    title: text(project.title),
    description: text(project.description),
    platform: text(project.platform, '短视频'),
    // The page never shows a project without a shot.
    shots: shots.length ? shots : [newDirectorShot(1)],
  };
}
