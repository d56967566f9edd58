// A stored Ecommerce project made usable in this run.
import { resolveImageUrl } from '../../canvas-model/media/imageStore';
import { resolveMediaUrl } from '../../canvas-model/media/mediaStore';
import { defaultCreativeItems, newEcommerceProject, type CreativeItem, type EcommerceProject, type EcommerceReference } from './ecommerceModel';

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

async function relinkReference(ref: unknown): Promise<EcommerceReference | undefined> {
  if (!isRecord(ref)) return undefined;
  const r = ref as unknown as EcommerceReference;
  return r.storageKey ? { ...r, dataUrl: await resolveImageUrl(r.storageKey, r.dataUrl) } : r;
}

async function restoreItem(stored: CreativeItem | undefined, fresh: CreativeItem): Promise<CreativeItem> {
  if (!isRecord(stored)) return fresh;
  // The fixed facts of a slot come from the matrix; what the user and the runs made is kept.
  const next: CreativeItem = { ...fresh, prompt: typeof stored.prompt === 'string' ? stored.prompt : fresh.prompt, status: stored.status ?? 'idle' };
  // A generation reports only to the run that started it: a stored "generating" is over.
  if (next.status === 'generating') next.status = 'idle';
  if (stored.error) next.error = stored.error;
  const output = stored.output;
  if (isRecord(output)) {
    const url = output.storageKey ? await (output.type === 'video' ? resolveMediaUrl(output.storageKey, output.url) : resolveImageUrl(output.storageKey, output.url)) : output.url;
    next.output = { ...output, url };
  }
  return next;
}

/** Fresh URLs from the storage keys; a record without an id is not a project. */
export async function restoreEcommerceProject(record: unknown): Promise<EcommerceProject | null> {
  if (!isRecord(record) || typeof record.id !== 'string') return null;
  const stored = record as unknown as EcommerceProject;
  const storedItems = Array.isArray(stored.items) ? stored.items : [];
  const items = await Promise.all(defaultCreativeItems().map((fresh) => restoreItem(storedItems.find((i) => isRecord(i) && i.id === fresh.id), fresh)));
  const project: EcommerceProject = { ...newEcommerceProject(1), ...stored, items };
  const productReference = await relinkReference(stored.productReference);
  const logo = await relinkReference(stored.logo);
  if (productReference) project.productReference = productReference;
  else delete project.productReference;
  if (logo) project.logo = logo;
  else delete project.logo;
  return project;
}
