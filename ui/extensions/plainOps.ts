// Operation lists come from plug-in code: before anything reads them they are copied once as
// plain data, so a getter, a Proxy or a list that grows while it is read cannot steer the applier,
// and whatever the applier keeps can be saved with the project.

export class OperationsRefusedError extends Error {
  constructor(cause: unknown) {
    super('The operations are not plain data', { cause });
    this.name = 'OperationsRefusedError';
  }
}

// "__proto__" as an own key is harmless in JSON but turns into a prototype write in any later
// `target[key] = value`; such keys are dropped here.
const dropProtoKeys = (key: string, value: unknown) => (key === '__proto__' ? undefined : value);

/** One entry through JSON; null when JSON cannot hold it (a cycle, a BigInt, nesting too deep). */
export function plainEntry(entry: unknown): Record<string, unknown> | null {
  let text: string | undefined;
  try {
    text = JSON.stringify(entry);
  } catch {
    return null;
  }
  if (text === undefined) return null;
  try {
    const value: unknown = JSON.parse(text, dropProtoKeys);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/**
 * The operations as plain records. A structured clone first: it reads the value once and throws
 * on a Proxy, a function or a throwing getter, which refuses the whole call. Then each entry goes
 * through JSON: entries JSON cannot hold are dropped. A value that is not a list is an empty list.
 */
export function copyOperations(operations: unknown): Record<string, unknown>[] {
  let cloned: unknown;
  try {
    cloned = structuredClone(operations);
  } catch (error) {
    throw new OperationsRefusedError(error);
  }
  if (!Array.isArray(cloned)) return [];
  // Usually the whole list goes through JSON at once; only a list JSON cannot hold whole (a
  // cycle, a BigInt, nesting too deep) is taken entry by entry, dropping just those entries.
  const whole = plainList(cloned);
  if (whole) return whole;
  const out: Record<string, unknown>[] = [];
  for (const entry of cloned) {
    const plain = plainEntry(entry);
    if (plain) out.push(plain);
  }
  return out;
}

const isPlainRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The list's record entries through one JSON round trip, or null when JSON cannot hold it whole. */
function plainList(list: unknown[]): Record<string, unknown>[] | null {
  try {
    const text = JSON.stringify(list);
    // JSON.stringify writes a "__proto__" key as it is, never escaped: without one in the text
    // the reviver has nothing to drop.
    const value: unknown[] = text.includes('"__proto__"') ? JSON.parse(text, dropProtoKeys) : JSON.parse(text);
    return value.filter(isPlainRecord);
  } catch {
    return null;
  }
}

/** One value from plug-in code as a plain record, or an empty one when it is not plain data. */
export function plainRecord(value: unknown): Record<string, unknown> {
  try {
    return plainEntry(structuredClone(value)) ?? {};
  } catch {
    return {};
  }
}
