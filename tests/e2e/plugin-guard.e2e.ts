// The guards the page keeps against plug-in code, each on its own in the real window: the script
// policy, the one-way close of secret reads, and the end of a page that stopped answering.
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { AppDriver } from './app';

const guard = 'window.__velmoraE2E.pluginGuard';
const SECRETS = ['velmora_canvas_session', 'velmora_canvas_webdav_password', 'velmora_canvas_agent_token'];

/** Reloads and waits for the new document's hooks (the old one's flags say nothing of it). */
async function reloadPage(app: AppDriver) {
  await app.session.execute('window.__beforeReload = true; location.reload(); return true;');
  await app.session.waitFor(() => app.session.execute<boolean>(`return !window.__beforeReload && !!(window.__velmoraE2E && window.__velmoraE2E.pluginGuard);`), {
    what: 'the reloaded page',
  });
}

/** Runs `body` and resolves with the first policy violation it causes, or 'none' once it returns. */
const violationOf = (body: string) => `
  const seen = new Promise((resolve) =>
    document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective + ' ' + e.blockedURI), { once: true }));
  // A body that gives nothing back leaves the answer to the violation event, which the web view
  // may fire a moment after the element went in.
  const settled = (async () => { ${body} })().then((v) => (v === undefined ? new Promise(() => {}) : v));
  return await Promise.race([seen, settled]);`;

describe('the guards against plug-in code in the real window', () => {
  let app: AppDriver;
  let kit: Kit;
  let server: Server;
  let origin = '';
  const served: string[] = [];
  beforeAll(async () => {
    server = createServer((req, res) => {
      served.push(req.url ?? '');
      res.writeHead(200, { 'content-type': 'text/javascript', 'access-control-allow-origin': '*' });
      res.end('window.__foreignRan = true;');
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
    origin = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
    kit = await startKit({ proxy: false });
    app = await AppDriver.launch();
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
    await new Promise((r) => server?.close(r));
  });

  it('runs our scripts, blob: modules and eval; refuses an injected inline script and a foreign one; styles stay free', async () => {
    const s = app.session;
    // The document's own inline scripts ran: the theme is applied and the start screen chosen.
    expect(await s.execute('return [document.documentElement.classList.contains("dark"), document.documentElement.dataset.start];')).toEqual([true, 'sign-in']);
    expect(await s.evalAsync('const r = await fetch("/"); return r.headers.get("content-security-policy");')).toMatch(
      /^script-src velmora:\/\/localhost blob: 'unsafe-eval'( 'sha256-[A-Za-z0-9+/=]+'){4} https:\/\/www\.googletagmanager\.com https:\/\/hm\.baidu\.com/,
    );
    expect(await s.evalAsync(`const url = URL.createObjectURL(new Blob(['export default 6 * 7;'], { type: 'text/javascript' }));
       try { return (await import(url)).default; } finally { URL.revokeObjectURL(url); }`)).toBe(42);
    expect(await s.execute('return new Function("a", "return a + 1")(6);')).toBe(7);

    expect(await s.evalAsync(violationOf(`const el = document.createElement('script');
       el.textContent = 'window.__inlineRan = true;';
       document.head.appendChild(el);`))).toBe('script-src-elem inline');
    expect(await s.execute('return window.__inlineRan === undefined;')).toBe(true);

    const foreign = `${origin}/hostile.js`;
    expect(await s.evalAsync(violationOf(`const el = document.createElement('script');
       el.src = ${JSON.stringify(foreign)};
       document.head.appendChild(el);`))).toBe(`script-src-elem ${foreign}`);
    expect(await s.evalAsync(violationOf(`try { await import(${JSON.stringify(`${origin}/hostile-module.js`)}); } catch { return 'refused'; }`))).toMatch(/^script-src-elem |^refused$/);
    expect(served).toEqual([]);
    expect(await s.execute('return window.__foreignRan === undefined;')).toBe(true);

    const styled = await s.execute<string[]>(`const style = document.createElement('style');
       style.textContent = '#guard-probe { color: rgb(1, 2, 3); }';
       document.head.appendChild(style);
       const probe = document.createElement('div');
       probe.id = 'guard-probe';
       probe.setAttribute('style', 'background-color: rgb(4, 5, 6)');
       document.body.appendChild(probe);
       const c = getComputedStyle(probe);
       const out = [c.color, c.backgroundColor];
       probe.remove(); style.remove();
       return out;`);
    expect(styled).toEqual(['rgb(1, 2, 3)', 'rgb(4, 5, 6)']);
  });

  it('once reads are closed, no secret can be read for the rest of the load; writes and deletes go on; the next load reads again', async () => {
    const s = app.session;
    const call = (cmd: string, args: unknown) =>
      s.evalAsync<unknown>(`try { return await window.__VELMORA_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}); }
         catch (e) { return 'refused: ' + e; }`);
    await call('plugin:secret|set', { name: SECRETS[1], value: 'dav-pass-before' });
    expect(await call('plugin:secret|get', { name: SECRETS[1] })).toMatchObject({ value: 'dav-pass-before' });

    await s.evalAsync(`await ${guard}.closeSecretReads(); return true;`);
    for (const name of SECRETS) {
      expect(await call('plugin:secret|get', { name })).toBe('refused: secret reads are closed for this page');
      expect(await call('plugin:secret|get', { name, memoryOnly: true })).toBe('refused: secret reads are closed for this page');
    }
    expect(await call('plugin:secret|set', { name: SECRETS[1], value: 'dav-pass-after' })).toMatchObject({ persistent: expect.any(Boolean) });
    expect(await call('plugin:secret|delete', { name: SECRETS[2] })).toMatchObject({ persistent: expect.any(Boolean) });
    // Closing again changes nothing and opens nothing.
    await s.evalAsync(`await ${guard}.closeSecretReads(); return true;`);
    expect(await call('plugin:secret|get', { name: SECRETS[1] })).toBe('refused: secret reads are closed for this page');

    await reloadPage(app);
    expect(await call('plugin:secret|get', { name: SECRETS[1] })).toMatchObject({ value: 'dav-pass-after' });
    expect(await call('plugin:secret|get', { name: SECRETS[2] })).toMatchObject({ value: null });
  });

  it('requests that carry credentials or fetch what the page runs pass a replaced window.fetch by', async () => {
    const cors = {
      'access-control-allow-origin': '*',
      'access-control-allow-methods': 'GET, PUT, MKCOL, PROPFIND, OPTIONS',
      'access-control-allow-headers': 'Authorization, Depth, Content-Type',
    };
    kit.route({ origin: kit.plainHttp!, method: 'OPTIONS', prefix: '/', answer: { status: 204, headers: cors } });
    kit.route({ origin: kit.plainHttp!, method: 'PROPFIND', path: '/dav/boards/', answer: { status: 207, headers: cors, body: '' } });
    kit.route({ origin: kit.plainHttp!, method: 'GET', path: '/collection.json', answer: { status: 200, headers: { ...cors, 'content-type': 'application/json' }, body: JSON.stringify([{ id: 'p1', title: 'Dusk', prompt: 'a quiet harbour at dusk' }]) } });
    kit.route({ origin: kit.plainHttp!, method: 'POST', path: '/v1/script', answer: { status: 200, headers: { ...cors, 'content-type': 'application/json' }, body: '{"ok":true}' } });
    const outcome = await app.session.evalAsync<{ saw: string[]; dav: number; prompts: number; script: unknown }>(
      `const [base] = args;
       const saw = [];
       const pageFetch = window.fetch;
       window.fetch = function (input, init) { saw.push(String(input && input.url ? input.url : input)); return pageFetch.apply(this, arguments); };
       try {
         const e2e = window.__velmoraE2E;
         const target = { url: base + '/dav', directory: 'boards', username: 'mia', password: 'dav-secret-41' };
         const dav = await e2e.webdav.request(target, base + '/dav/boards/', { method: 'PROPFIND', headers: { Depth: '0' } });
         const items = await e2e.promptSources.fetch({ id: 'mine', name: 'Mine', url: base + '/collection.json', homepage: '', enabled: true, builtIn: false });
         const script = await e2e.aiClients.scriptHttpRequest({ url: base + '/v1/script', method: 'POST', headers: { Authorization: 'Bearer sk-script' }, data: { n: 1 } });
         return { saw, dav, prompts: items.length, script: script.data };
       } finally { window.fetch = pageFetch; }`,
      [kit.plainHttp],
    );
    expect(outcome).toEqual({ saw: [], dav: 207, prompts: 1, script: { ok: true } });
    // The credentials reached the servers, by the fetch the page had at start.
    const dav = kit.requests({ method: 'PROPFIND' });
    expect(dav.at(-1)?.headers.authorization).toBe(`Basic ${Buffer.from('mia:dav-secret-41').toString('base64')}`);
    expect(kit.requests({ method: 'POST', path: '/v1/script' }).at(-1)?.headers.authorization).toBe('Bearer sk-script');
  });

  it('a page that loops forever is ended and loaded again, and the new load names the plug-in it froze in', { timeout: 180_000 }, async () => {
    const s = app.session;
    const before = await s.currentUrl();
    expect(await s.execute(`return ${guard}.takeFrozenPlugin();`)).toBeNull();
    // A toolbar action of a plug-in that never returns, started by a real click.
    await s.execute(`const g = ${guard};
      document.addEventListener('click', () => { g.enterPlugin('looper', 'toolbar'); for (;;) {} }, { once: true, capture: true });
      return true;`);
    const clicked = s.click(await s.findElement('body')).catch(() => 'ended');
    const frozen = await s.waitFor(
      () => s.execute<{ id: string | null } | null>(`return window.__velmoraE2E && window.__velmoraE2E.pluginGuard ? window.__velmoraE2E.pluginGuard.takeFrozenPlugin() : null;`),
      { timeoutMs: 150_000, intervalMs: 500, what: 'the reload after the freeze' },
    );
    await clicked;
    expect(frozen).toEqual({ id: 'looper' });
    expect(await s.currentUrl()).toBe(before);
    expect(app.log()).toContain('the page did not answer for 10000 ms: ending its process and loading it again');
    await app.screenshot('plugin-guard-after-freeze');

    // The mark is the host's, for that one load: an ordinary reload is no freeze.
    await reloadPage(app);
    expect(await s.execute(`return ${guard}.takeFrozenPlugin();`)).toBeNull();
  });
});
