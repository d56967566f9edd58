// Every way the window ends lets the page finish its saves first, as the close button does.
import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';

const hydrated = `const store = window.__velmoraE2E.canvasStore;
  await new Promise((r) => { const t = () => store.getState().hydrated ? r() : setTimeout(t, 20); t(); });`;

async function exited(pid: number, ms = 10_000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
    if (Date.now() > end) throw new Error(`process ${pid} still runs`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('ending the window keeps the last edit', () => {
  const apps: AppDriver[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close().catch(() => undefined)));
  });

  const ends: { name: string; end: (app: AppDriver) => Promise<void> }[] = [
    { name: 'SIGTERM', end: async (app) => void process.kill(app.hostPid(), 'SIGTERM') },
    { name: 'SIGHUP', end: async (app) => void process.kill(app.hostPid(), 'SIGHUP') },
    { name: 'SIGINT', end: async (app) => void process.kill(app.hostPid(), 'SIGINT') },
    // The web view's own close request.
    { name: 'window.close()', end: async (app) => void (await app.session.execute('window.close(); return null;')) },
  ];

  it.each(ends)('keeps a project created right before $name', async ({ name, end }) => {
    const home = makeProfile('close');
    const first = await AppDriver.launch({ home });
    const pid = first.hostPid();
    // The store writes 400 ms after the change: the end comes well inside that (a signal within a
    // few milliseconds of the answer).
    const id = await first.session.evalAsync<string>(`${hydrated} return store.getState().createProject(args[0]);`, [`关闭 ${name}`]);
    await end(first);
    await exited(pid);
    await first.close().catch(() => undefined);

    const second = await AppDriver.launch({ home });
    apps.push(second);
    const titles = await second.session.evalAsync<string[]>(
      `${hydrated} return store.getState().projects.filter((p) => p.id === args[0]).map((p) => p.title);`,
      [id],
    );
    expect(titles).toEqual([`关闭 ${name}`]);
  });
});
