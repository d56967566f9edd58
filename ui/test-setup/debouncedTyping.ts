// Typing into a debounced search, checked against the times the keys really went in: a busy
// machine stretches the pauses between keys, so which texts get asked for is worked out from those
// times rather than assumed from the pauses asked for.
import { expect } from 'vitest';

export interface Keystroke {
  text: string;
  /** Just before the key went in: the debounce's timer starts no earlier. */
  at: number;
}

export interface Asked {
  keyword: string;
  at: number;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Types each text, pausing `pauseMs` after each, and notes when each went in. */
export async function typeWithPauses(type: (text: string) => void, texts: readonly string[], pauseMs: number): Promise<Keystroke[]> {
  const keys: Keystroke[] = [];
  for (const text of texts) {
    keys.push({ text, at: performance.now() });
    type(text);
    await sleep(pauseMs);
  }
  return keys;
}

// Timers fire on whole milliseconds; a gap this close to the quiet time can go either way.
const edgeMs = 15;

/**
 * A search asks for a text only once `quietMs` passed after its key with no key after it, and
 * asks for every text that was left that long (always the last).
 */
export function expectDebounced(keys: readonly Keystroke[], asked: readonly Asked[], quietMs: number) {
  for (const query of asked) {
    const i = keys.findLastIndex((k) => k.text === query.keyword);
    expect(i, `a query for "${query.keyword}", never typed`).toBeGreaterThanOrEqual(0);
    expect(query.at - keys[i].at, `"${query.keyword}" asked for before ${quietMs} ms had passed`).toBeGreaterThanOrEqual(quietMs - 1);
    const next = keys[i + 1];
    if (next) expect(next.at - keys[i].at, `"${query.keyword}" asked for though "${next.text}" came within ${quietMs} ms`).toBeGreaterThan(quietMs - edgeMs);
  }
  keys.forEach((key, i) => {
    const next = keys[i + 1];
    if (next && next.at - key.at < quietMs + edgeMs) return;
    expect(
      asked.map((q) => q.keyword),
      `"${key.text}" was left for ${quietMs} ms and never asked for`,
    ).toContain(key.text);
  });
}
