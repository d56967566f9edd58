// A kill mid-typing, measured on the page's own clock: real key presses into a text node's editor
// while the page notes when each key reached it and when each write of the project store was due
// and done; then SIGKILL of the program and its web processes, and a second start reads back.
import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';
import { createProject, node, openCanvas, openTextEditor } from './support/canvas';
import { descendantsOf } from './support/processes';

interface PageKey {
  at: number;
  text: string;
}
interface PageWrite {
  firstChangeAt: number;
  dueAt: number;
  startedAt: number;
  doneAt: number;
  text: string;
}

/** The store's write cap, on the page's clock. */
const capMs = 1000;

describe('saves in the real window', () => {
  const apps: AppDriver[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
  });

  it('keeps every write the page reported before a kill, and each key was due to be written at most a second after it came', async () => {
    const home = makeProfile('saves-kill');
    const first = await AppDriver.launch({ home, signedIn: true });
    const id = await createProject(first, { title: 'Kill test', nodes: [node({ id: 't', type: 'text', x: 120, y: 140, metadata: { content: '', status: 'idle' } })] });
    await openCanvas(first, id);
    // The page's own record: when each key reached it (after its handlers ran) and each write.
    await first.session.execute(
      `const [id] = arguments;
       const log = (window.__savesLog = { keys: [], writes: [] });
       addEventListener('input', (e) => log.keys.push({ at: performance.now(), text: e.target.value }));
       const textOf = (state) => String(state.projects.find((p) => p.id === id)?.nodes.find((n) => n.id === 't')?.metadata?.content ?? '');
       window.__velmoraE2E.canvasStoreStorage.onWritten((w) => log.writes.push({ firstChangeAt: w.firstChangeAt, dueAt: w.dueAt, startedAt: w.startedAt, doneAt: w.doneAt, text: textOf(w.state) }));
       return true;`,
      [id],
    );
    await openTextEditor(first, 't');

    // Eleven real key presses 250 ms apart: typing that never pauses long enough for the quiet
    // rule, so only the cap writes while it goes on. The kill follows the last key at once.
    const typed = 'abcdefghijk';
    const actions = [...typed].flatMap((value, i) => [...(i ? [{ type: 'pause', duration: 250 }] : []), { type: 'keyDown', value }, { type: 'keyUp', value }]);
    await first.session.performActions([{ type: 'key', id: 'keyboard', actions }]);
    // The kill comes once the page has reported a write of typed text, whenever that is.
    await first.session.waitFor(() => first.session.execute<boolean>(`return window.__savesLog.writes.some((w) => w.text !== '') || undefined;`), { what: 'a write of typed text', timeoutMs: 20000 });
    const log = await first.session.execute<{ keys: PageKey[]; writes: PageWrite[]; now: number }>('return { ...window.__savesLog, now: performance.now() };');
    const victims = descendantsOf(first.driver.pid!).slice(1);
    expect(victims.length).toBeGreaterThan(1);
    for (const pid of victims) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await first.close();

    const keys = log.keys.filter((k) => k.text !== '');
    expect(keys.length).toBeGreaterThan(0);
    expect(typed.startsWith(keys.at(-1)!.text)).toBe(true);
    const typingWrites = log.writes.filter((w) => w.text !== '');
    for (const w of typingWrites) {
      // A write carries every key that had reached the page when it started: none waits elsewhere.
      const before = keys.filter((k) => k.at <= w.startedAt).at(-1);
      expect(w.text.length).toBeGreaterThanOrEqual(before?.text.length ?? 0);
      expect(w.dueAt - w.firstChangeAt).toBeLessThanOrEqual(capMs);
    }
    // The first write that carries a key was due at most a second after the key came. (A key
    // no reported write carries may still be in a write under way: nothing is asked of it.)
    for (const k of keys) {
      const carrier = typingWrites.find((w) => w.text.length >= k.text.length);
      if (carrier) expect(carrier.dueAt - k.at).toBeLessThanOrEqual(capMs);
    }

    const second = await AppDriver.launch({ home, signedIn: true });
    apps.push(second);
    const kept = await second.session.evalAsync<string>(
      `const store = window.__velmoraE2E.canvasStore;
       for (let i = 0; i < 400 && !store.getState().hydrated; i += 1) await new Promise((r) => setTimeout(r, 25));
       const project = store.getState().projects.find((p) => p.id === args[0]);
       return String(project?.nodes.find((n) => n.id === 't')?.metadata?.content ?? '');`,
      [id],
    );
    // Whatever the page reported written survived the kill.
    expect(typed.startsWith(kept)).toBe(true);
    expect(kept.length).toBeGreaterThanOrEqual(Math.max(0, ...typingWrites.map((w) => w.text.length)));
  });
});
