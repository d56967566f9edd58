import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';
import { createProject, node, openCanvas } from './support/canvas';
import { descendantsOf } from './support/processes';

describe('saves in the real window', () => {
  const apps: AppDriver[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
  });

  it('keeps what was typed more than a second before the program was killed', async () => {
    const home = makeProfile('saves-kill');
    const first = await AppDriver.launch({ home, signedIn: true });
    const id = await createProject(first, { title: 'Kill test', nodes: [node({ id: 't', type: 'text', x: 120, y: 140, metadata: { content: '', status: 'idle' } })] });
    await openCanvas(first, id);
    // Opens the node's text editor as a double-click does.
    await first.session.execute(`document.querySelector('[data-node-id="t"] [data-node-frame]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));`);
    await first.session.waitFor(() => first.session.execute<boolean>('return document.activeElement?.tagName === "TEXTAREA"'), { what: 'the text editor' });

    const typed = 'abcdefghijklmnopqrst';
    // The keys are typed by the page's own timers, 100 ms apart, so that the kill lands 100 ms
    // after the last one whatever the driver's round trips cost; the clock starts before the
    // call, so the kill can only come earlier than that, never later.
    const start = Date.now();
    await first.session.execute(
      `const area = document.activeElement;
       [...arguments[0]].forEach((c, i) => setTimeout(() => { area.focus(); document.execCommand('insertText', false, c); }, i * 100));`,
      [typed],
    );
    await new Promise((r) => setTimeout(r, start + (typed.length - 1) * 100 + 100 - Date.now()));
    // Every process below the driver: the program and its web view's processes.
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

    const second = await AppDriver.launch({ home, signedIn: true });
    apps.push(second);
    const content = await second.session.evalAsync<string>(
      `const store = window.__velmoraE2E.canvasStore;
       for (let i = 0; i < 200 && !store.getState().hydrated; i += 1) await new Promise((r) => setTimeout(r, 25));
       const project = store.getState().projects.find((p) => p.id === args[0]);
       return String(project?.nodes.find((n) => n.id === 't')?.metadata?.content ?? '');`,
      [id],
    );
    // Keys 1 to 10 went in 1.9 s to 1 s before the kill.
    expect(typed.startsWith(content)).toBe(true);
    expect(content.length).toBeGreaterThanOrEqual(10);
  });
});
