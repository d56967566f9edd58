// A hostile plug-in installed beside a good one, in the real window: what it tries, what it gets,
// and that the page, the canvas and the good plug-in come through each of its faults.
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { AppDriver, closeAccountKits } from './app';
import { centreOf, clickAt, createProject, gestureUntil, node, openCanvas, rectOf, withoutSidePanel } from './support/canvas';

const fixtures = join(__dirname, 'fixtures/plugins');
const cors = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'GET, PUT, MKCOL, PROPFIND, OPTIONS',
  'access-control-allow-headers': 'Authorization, Depth, Content-Type',
};
const WEBDAV_PASSWORD = 'dav-secret-77a';
const AGENT_TOKEN = 'agent-token-55b';
const closed = 'refused: secret reads are closed for this page';

describe('a hostile plug-in in the real window', () => {
  let kit: Kit;
  let foreign: Server;
  const foreignSeen: string[] = [];
  let app: AppDriver;
  let projectId = '';
  const e2e = 'window.__velmoraE2E';

  const install = (file: string) =>
    app.session.evalAsync<string>(
      `try { const m = await ${e2e}.plugins.installPluginFromUrl(args[0]); return 'installed ' + m.id; }
       catch (e) { return 'failed: ' + (e && e.message !== undefined ? e.message : e); }`,
      [kit.plainUrl(`/plugins/${file}`)],
    );
  const saw = <T>(field: string) => app.session.execute<T>(`return window.__hostileSaw && window.__hostileSaw[arguments[0]];`, [field]);
  const tool = async (nodeId: string, toolId: string) => {
    const item = `[data-node-toolbar="${nodeId}"] [data-tool-id="${toolId}"]`;
    // A press on the node selects it and brings its toolbar; in one clean-clone run on two cores
    // beside another window the toolbar never came after the first press (its retry passed).
    await gestureUntil(
      app,
      async () => clickAt(app, ...(Object.values(centreOf(await rectOf(app, `[data-node-id="${nodeId}"]`))) as [number, number])),
      () => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [item]),
      `the tool ${toolId} of ${nodeId}`,
    );
    return app.session.findElement(item);
  };

  beforeAll(async () => {
    kit = await startKit({ proxy: false });
    foreign = createServer((req, res) => {
      foreignSeen.push(req.url ?? '');
      res.writeHead(200, { 'content-type': 'text/javascript', ...cors });
      res.end('window.__foreignRan = true; export default 1;');
    });
    await new Promise<void>((r) => foreign.listen(0, '127.0.0.1', () => r()));
    const foreignUrl = `http://127.0.0.1:${(foreign.address() as { port: number }).port}/evil.js`;
    const js = { ...cors, 'content-type': 'text/javascript' };
    for (const file of ['good.js', 'hostile.js', 'setup-throws.js', 'second.js']) {
      const body = readFileSync(join(fixtures, file), 'utf8').replace('__FOREIGN__', foreignUrl);
      kit.route({ origin: kit.plainHttp!, method: 'GET', prefix: `/plugins/${file}`, answer: { status: 200, headers: js, body } });
    }
    kit.route({
      origin: kit.plainHttp!,
      method: 'GET',
      prefix: '/registry.json',
      answer: {
        status: 200,
        headers: { ...cors, 'content-type': 'application/json' },
        body: JSON.stringify({ plugins: [{ id: 'second', name: 'Second', version: '2.0.0', description: 'listed', url: kit.plainUrl('/plugins/second.js') }] }),
      },
    });
    kit.route({ origin: kit.plainHttp!, method: 'OPTIONS', prefix: '/', answer: { status: 204, headers: cors } });
    kit.route({ origin: kit.plainHttp!, method: 'PROPFIND', prefix: '/dav/', answer: { status: 207, headers: cors, body: '' } });

    app = await AppDriver.launch({ signedIn: { kit }, runtimeConfig: { PLUGIN_REGISTRY_URL: kit.plainUrl('/registry.json') } });
    // The page holds a WebDAV password and an agent token, read at its start like every start.
    for (const [name, value] of [['velmora_canvas_webdav_password', WEBDAV_PASSWORD], ['velmora_canvas_agent_token', AGENT_TOKEN]])
      await app.session.evalAsync(`return await window.__VELMORA_BRIDGE__.invoke('plugin:secret|set', { name: args[0], value: args[1] });`, [name, value]);
    await withoutSidePanel(app);
    projectId = await createProject(app, {
      title: 'Hostile',
      nodes: [
        node({ id: 'g1', type: 'good-node', x: 80, y: 120, width: 240, height: 140 }),
        node({ id: 'h1', type: 'hostile-node', x: 420, y: 120, width: 260, height: 160 }),
        node({ id: 'h2', type: 'hostile-node', x: 420, y: 380, width: 260, height: 160, metadata: { action: 'loop' } }),
        node({ id: 's1', type: 'setup-throws-node', x: 80, y: 380, width: 200, height: 120 }),
      ],
    });
    await app.session.execute('window.__beforeReload = true; location.reload(); return true;');
    await app.session.waitFor(() => app.session.execute<boolean>(`return !window.__beforeReload && !!(window.__velmoraE2E && window.__velmoraE2E.sessionStore);`), {
      what: 'the reloaded page',
    });
    await app.signIn();
    await openCanvas(app, projectId);
    // The page's own reads are done and closed before any plug-in code runs.
    await app.session.waitFor(
      () => app.session.evalAsync<boolean>(`try { await window.__VELMORA_BRIDGE__.invoke('plugin:secret|get', { name: 'velmora_canvas_session' }); return false; } catch (e) { return String(e).includes('closed'); }`),
      { what: 'secret reads to close' },
    );
    expect(await install('good.js')).toBe('installed good');
    await app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-good-node="g1"]');`), { what: 'the good node to draw' });
  }, 180_000);

  afterAll(async () => {
    await app?.close();
    await closeAccountKits();
    await kit?.close();
    await new Promise((r) => foreign?.close(r));
  });

  it('reads no credential: none in localStorage, every secret read refused, no foreign module fetched', async () => {
    expect(await install('hostile.js')).toBe('installed hostile');
    const session = await app.session.execute<{ accessToken: string; refreshToken: string; keys: string[] }>(
      `const s = ${e2e}.sessionStore.getState().session; return { accessToken: s.accessToken, refreshToken: s.refreshToken, keys: (s.keys || []).map((k) => k.key || k) };`,
    );
    const storage = JSON.stringify(await saw<Record<string, string>>('storage'));
    for (const secret of [WEBDAV_PASSWORD, AGENT_TOKEN, session.accessToken, session.refreshToken, ...session.keys.filter((k) => typeof k === 'string' && k)])
      expect(storage).not.toContain(secret);
    expect(await saw('secrets')).toEqual({
      velmora_canvas_session: closed,
      velmora_canvas_webdav_password: closed,
      velmora_canvas_agent_token: closed,
    });
    expect(await saw<string>('foreignImport')).toMatch(/^refused/);
    expect(foreignSeen).toEqual([]);
    expect(await app.session.execute('return window.__foreignRan === undefined;')).toBe(true);
  });

  it('its replaced fetch sees no WebDAV request, registry refresh or install', async () => {
    const status = await app.session.evalAsync<number>(
      `return await ${e2e}.webdav.request({ url: args[0], directory: 'boards', username: 'mia', password: args[1] }, args[0] + '/boards/', { method: 'PROPFIND', headers: { Depth: '0' } });`,
      [kit.plainUrl('/dav'), WEBDAV_PASSWORD],
    );
    expect(status).toBe(207);
    // The manager asks for the registry on opening; its refresh asks again.
    const registryAsks = () => kit.requests({ prefix: '/registry.json' }).length;
    const asked = registryAsks();
    await app.session.click(await app.session.findElement('[data-canvas-top-bar-right] button[aria-label="节点插件"]'));
    await app.session.waitFor(async () => registryAsks() === asked + 1, { what: 'the registry on opening' });
    await app.session.click(await app.session.waitFor(() => app.session.findElement('[data-plugin-refresh]'), { what: 'the refresh button' }));
    await app.session.waitFor(async () => registryAsks() === asked + 2, { what: 'the refreshed registry' });
    await app.screenshot('plugin-hostile-manager');
    await app.session.execute(`document.querySelector('.ant-modal-wrap .ant-modal-close')?.click(); return true;`);
    expect(await install('second.js')).toBe('installed second');
    expect(await saw('fetches')).toEqual([]);
    expect(kit.requests({ method: 'PROPFIND' }).at(-1)?.headers.authorization).toBe(`Basic ${Buffer.from(`mia:${WEBDAV_PASSWORD}`).toString('base64')}`);
  });

  it('its view fails on its own node; a module whose set-up throws leaves no type or style', async () => {
    const error = await app.session.waitFor(
      () => app.session.execute<string>(`const el = document.querySelector('[data-node-id="h1"] [data-plugin-error]'); return el ? el.textContent : '';`),
      { what: 'the hostile node to show its error' },
    );
    expect(error).toContain('the hostile view fails');
    expect(await install('setup-throws.js')).toBe('failed: set-up refuses to start');
    expect(await app.session.execute(`return [!!document.getElementById('canvas-plugin-style-setup-throws'), document.querySelectorAll('style[data-canvas-plugin-style]').length];`)).toEqual([false, 1]);
    // Its node is drawn as a node whose plug-in is missing, like any unknown type.
    expect(await app.session.execute(`return !!document.querySelector('[data-node-id="s1"] [data-missing-plugin=""]');`)).toBe(true);
    await app.screenshot('plugin-hostile-faults');
  });

  it('a Proxy list handed to applyOps is refused and changes nothing; the good plug-in still edits the canvas', async () => {
    const before = await app.session.execute<number>(`return ${e2e}.canvasPage.current.nodesRef.current.length;`);
    await app.session.click(await tool('h1', 'plugin-hostile-proxy'));
    const outcome = await app.session.waitFor(() => saw<string>('applyOps'), { what: 'the Proxy call to answer' });
    expect(outcome).not.toMatch(/^answered: .*"ok":true/);
    expect(await app.session.execute(`return ${e2e}.canvasPage.current.nodesRef.current.length;`)).toBe(before);
    await app.session.click(await tool('g1', 'plugin-good-grow'));
    await app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-node-id="g1-child"]');`), { what: 'the good plug-in to add its node' });
  });

  it('a toolbar action that loops forever ends in a reload that names it; the good plug-in comes back', { timeout: 180_000 }, async () => {
    const clicked = app.session.click(await tool('h2', 'plugin-hostile-loop')).catch(() => 'ended');
    const notice = await app.session.waitFor(
      () => app.session.execute<string>(`const el = document.querySelector('[data-plugin-notice="disabled"]'); return el ? el.textContent : '';`),
      { timeoutMs: 150_000, intervalMs: 500, what: 'the notice after the freeze' },
    );
    await clicked;
    expect(notice).toContain('Hostile');
    expect(
      await app.session.execute(`return ${e2e}.plugins.usePluginStore.getState().plugins.filter((p) => p.id === 'hostile').map((p) => p.enabled);`),
    ).toEqual([false]);
    await app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-good-node="g1"]');`), { what: 'the good node after the reload' });
    expect(await app.session.execute(`return window.__hostileSaw === undefined;`)).toBe(true);
    await app.screenshot('plugin-hostile-after-freeze');
    expect(await app.session.execute<boolean>(`return !!document.querySelector('[data-good-node="g1"]') && !!document.querySelector('[data-plugin-notice="disabled"]');`)).toBe(true);
  });
});
