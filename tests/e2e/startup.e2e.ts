// Start-up in the real window: the sign-in page runs only the first chunk, finds the widget
// set's styles in the static sheet (nothing generated for them), and switches theme without
// generating any either; pages behind the gate load their chunks on the first visit. Without a
// GPU the web processes paint on the CPU, unless the environment said otherwise.
import { readFileSync } from 'node:fs';
import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, closeAccountKits } from './app';
import { createProject, node, waitForCanvas } from './support/canvas';
import { childrenOf, findWebProcess } from './support/processes';

// Injected style elements of the widget set: its theme variables (small) apart from the rest.
const injectedStyles = `
  const styles = [...document.querySelectorAll('style[data-css-hash]')].map((s) => s.textContent || '');
  // A block of variables has no declaration left once its custom properties are taken out.
  const variables = styles.filter((t) => !/\\{[^}]*[a-z-]+\\s*:/.test(t.replace(/--[\\w-]+:[^;}]*;?/g, '')));
  const widgets = styles.filter((t) => !variables.includes(t));
  return { widgets: widgets.length, widgetChars: widgets.join('').length, sample: widgets.map((t) => t.slice(0, 80)),
    variables: variables.length };`;
const loadedChunks = `return performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.startsWith('/assets/') && p.endsWith('.js'));`;

type Injected = { widgets: number; widgetChars: number; sample: string[]; variables: number };

const apps: AppDriver[] = [];
afterAll(async () => {
  await Promise.all(apps.map((a) => a.close()));
  await closeAccountKits();
});

describe('start-up', () => {
  it('shows the sign-in page from the first chunk with static widget styles, in both themes', async () => {
    const app = await AppDriver.launch();
    apps.push(app);
    const s = app.session;
    await s.waitFor(() => s.execute<boolean>('return !!document.querySelector("input[type=password]");'), { what: 'the sign-in form' });
    const chunks = await s.execute<string[]>(loadedChunks);
    expect(chunks.some((p) => p.includes('canvasRoute'))).toBe(false);
    const dark = await s.execute<Injected>(injectedStyles);
    expect(dark.sample).toEqual([]);
    expect(dark.variables).toBeGreaterThan(0);
    await app.screenshot('startup-login-dark');

    // A theme switch finds the other theme's styles in the sheet too: it only swaps variables.
    await s.execute(`window.__velmoraE2E.themeStore.getState().setTheme('light')`);
    await s.waitFor(() => s.execute<boolean>('return !document.documentElement.classList.contains("dark");'), { what: 'the light theme' });
    const light = await s.execute<Injected>(injectedStyles);
    expect(light.sample).toEqual([]);
    // The primary button takes the light theme's colour (after the widget set's transition).
    await s.waitFor(
      async () =>
        (await s.execute<string>(`return getComputedStyle(document.querySelector('button[type=submit]')).backgroundColor;`)) === 'rgb(23, 23, 23)',
      { what: "the light theme's button colour" },
    );
    await app.screenshot('startup-login-light');
  });

  it('loads the home and canvas chunks for their pages', async () => {
    const app = await AppDriver.launch({ signedIn: true });
    apps.push(app);
    const s = app.session;
    await s.waitFor(() => s.execute<boolean>('return location.pathname === "/" && !!document.querySelector("main h1, main h2");'), {
      what: 'the home page',
    });
    const id = await createProject(app, { title: 'Chunks', nodes: [node({ id: 'a', type: 'text', x: 0, y: 0 })] });
    await s.execute(`window.__velmoraE2E.router.navigate(arguments[0])`, [`/canvas/${id}`]);
    await waitForCanvas(app, id);
    const injected = await s.execute<Injected>(injectedStyles);
    expect(injected.sample).toEqual([]);
    await app.screenshot('startup-canvas');
  });

  it('has the web process paint on the CPU where GL is software, and leaves a setting of the environment alone; its allocator gives large buffers back', async () => {
    const rows: [Record<string, string>, string | undefined][] = [
      [{ LIBGL_ALWAYS_SOFTWARE: '1' }, '1'],
      [{ LIBGL_ALWAYS_SOFTWARE: '1', WEBKIT_SKIA_ENABLE_CPU_RENDERING: '0' }, '0'],
    ];
    for (const [env, painting] of rows) {
      const app = await AppDriver.launch({ env, waitForPage: false });
      apps.push(app);
      await app.session.waitFor(async () => webProcessOf(app.driver.pid!) !== undefined, { what: 'the web process' });
      const web = environmentOf(webProcessOf(app.driver.pid!)!);
      expect(web.get('WEBKIT_SKIA_ENABLE_CPU_RENDERING'), JSON.stringify(env)).toBe(painting);
      // The allocator gives large buffers back as they are freed (src/platform/process_memory.h).
      expect([web.get('MALLOC_MMAP_THRESHOLD_'), web.get('MALLOC_ARENA_MAX')]).toEqual(['262144', '2']);
    }
  });
});

/** The web process of the host that the driver `pid` started. */
function webProcessOf(pid: number): number | undefined {
  for (const host of childrenOf(pid)) {
    const web = findWebProcess(host);
    if (web !== undefined) return web;
  }
  return undefined;
}

function environmentOf(pid: number): Map<string, string> {
  const entries = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return new Map(entries.map((e) => [e.slice(0, e.indexOf('=')), e.slice(e.indexOf('=') + 1)]));
}
