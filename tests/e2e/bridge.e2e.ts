import { readdirSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile, PAGE_ORIGIN } from './app';

/** What a frame that knows the key sends: a raw write of `name` into Downloads. */
const frameWriteScript = (key: string, name: string) => `<script>
  fetch(${JSON.stringify(PAGE_ORIGIN + '/__bridge/invoke/plugin%3Afs%7Cwrite_file')}, { method: 'POST',
    headers: { 'velmora-invoke-key': ${JSON.stringify(key)}, 'content-type': 'application/octet-stream',
      'velmora-arg-path': ${JSON.stringify(name)}, 'velmora-arg-options': '{"baseDir":7}' },
    body: new TextEncoder().encode('written by a frame') })
    .then((r) => r.text().then((t) => 'answered ' + r.status + ' ' + t), (e) => 'failed ' + e)
    .then((outcome) => parent.postMessage({ frame: ${JSON.stringify(name)}, outcome }, '*'));
</script>`;

const invoke = (cmd: string, args: unknown = {}) =>
  `return await window.__VELMORA_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`;
const refusal = (cmd: string, args: unknown = {}) =>
  `try { await window.__VELMORA_BRIDGE__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}); return 'resolved'; }
   catch (e) { return typeof e === 'string' ? e : 'not plain text: ' + String(e); }`;

describe('the command bridge in the real window', () => {
  const apps: AppDriver[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
  });

  it('answers a granted call and refuses the rest with their texts', async () => {
    const app = await AppDriver.launch();
    apps.push(app);
    const s = app.session;
    expect(await s.evalAsync(invoke('plugin:window|scale_factor'))).toBe(1);
    expect(await s.evalAsync(refusal('plugin:fs|remove', { path: '/etc/passwd' }))).toBe(
      'Command plugin:fs|remove not allowed by ACL',
    );
    expect(await s.evalAsync(refusal('plugin:resources|close', { rid: 'x' }))).toBe(
      'invalid args `rid` for command `plugin:resources|close`: invalid type: string, expected an integer',
    );
    // A caller without the key: the refusal must not hand it out.
    const [status, text] = await s.evalAsync<[number, string]>(
      `const r = await fetch('/__bridge/invoke/' + encodeURIComponent('plugin:window|scale_factor'),
         { method: 'POST', headers: { 'velmora-invoke-key': 'not-the-key', 'content-type': 'application/json' }, body: '{}' });
       return [r.status, await r.text()];`,
    );
    expect([status, text]).toEqual([400, 'invalid invoke key']);
    expect(await s.execute('return Object.keys(window).filter(k => k.includes("VELMORA")).length')).toBe(0);
    expect(await s.execute('return window.__VELMORA_BRIDGE__.metadata.currentWindow.label')).toBe('main');
  });

  it('delivers channel messages in order and carries raw bytes both ways', async () => {
    const s = apps[0].session;
    const got = await s.evalAsync<number[]>(
      `const seen = [];
       let resolveEnd;
       const ended = new Promise((r) => { resolveEnd = r; });
       const id = window.__VELMORA_BRIDGE__.transformCallback((p) => {
         if (p.end) resolveEnd(p.index); else seen.push([p.index, p.message.n]);
       });
       const count = await window.__VELMORA_BRIDGE__.invoke('plugin:test|channel', { onEvent: '__CHANNEL__:' + id, count: 50 });
       const endIndex = await ended;
       return [count, endIndex, seen.every(([i, n], k) => i === k && n === k) ? seen.length : -1];`,
    );
    expect(got).toEqual([50, 50, 50]);

    const echoed = await s.evalAsync<number[]>(
      `const bytes = new Uint8Array(3 * 1024 * 1024);
       for (let i = 0; i < bytes.length; i++) bytes[i] = i % 251;
       const back = new Uint8Array(await window.__VELMORA_BRIDGE__.invoke('plugin:test|echo_bytes', bytes));
       return [back.length, back[0], back[back.length - 1], back instanceof Uint8Array ? 1 : 0];`,
    );
    expect(echoed).toEqual([3 * 1024 * 1024, (3 * 1024 * 1024 - 1) % 251, 0, 1]);
  });

  it('keeps a credential in the keyring across a restart, then deletes it', async () => {
    const home = makeProfile('secret');
    const first = await AppDriver.launch({ home });
    const set = await first.session.evalAsync(invoke('plugin:secret|set', { name: 'velmora_canvas_session', value: '{"t":"abc"}' }));
    expect(set).toEqual({ persistent: true });
    expect(await first.session.evalAsync(refusal('plugin:secret|get', { name: 'some_other_secret' }))).toMatch(/not allowed/);
    await first.close();

    const second = await AppDriver.launch({ home });
    apps.push(second);
    expect(await second.session.evalAsync(invoke('plugin:secret|get', { name: 'velmora_canvas_session' }))).toEqual({
      value: '{"t":"abc"}',
      persistent: true,
    });
    await second.session.evalAsync(invoke('plugin:secret|delete', { name: 'velmora_canvas_session' }));
    expect(await second.session.evalAsync(invoke('plugin:secret|get', { name: 'velmora_canvas_session' }))).toEqual({
      value: null,
      persistent: true,
    });
  });

  it('without a Secret Service keeps the secret for this run only and says so', async () => {
    const home = makeProfile('nobus');
    const env = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/velmora-bus' };
    const first = await AppDriver.launch({ home, env });
    expect(await first.session.evalAsync(invoke('plugin:secret|set', { name: 'velmora_canvas_session', value: 'v1' }))).toEqual({
      persistent: false,
    });
    expect(await first.session.evalAsync(invoke('plugin:secret|get', { name: 'velmora_canvas_session' }))).toEqual({
      value: 'v1',
      persistent: false,
    });
    await first.close();
    const second = await AppDriver.launch({ home, env });
    apps.push(second);
    expect(await second.session.evalAsync(invoke('plugin:secret|get', { name: 'velmora_canvas_session' }))).toEqual({
      value: null,
      persistent: false,
    });
    expect(second.log()).not.toContain('v1');
  });

  it('serves bridge calls to the page itself only: frames inside it that know the key write nothing', async () => {
    const app = await AppDriver.launch();
    apps.push(app);
    const s = app.session;
    const key = await s.evalAsync<string>(invoke('plugin:test|invoke_key'));
    expect(key).toHaveLength(20);
    const server: Server = createServer((_req, res) => {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end(frameWriteScript(key, 'frame-http.txt'));
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
    const port = (server.address() as { port: number }).port;
    try {
      const outcomes = await s.evalAsync<Record<string, string>>(
        `const [dataHtml, srcdocHtml, httpUrl] = args;
         const seen = {};
         const all = new Promise((resolve) => window.addEventListener('message', (e) => {
           if (e.data && e.data.frame) seen[e.data.frame] = e.data.outcome;
           if (seen['frame-http.txt']) resolve(seen);
         }));
         const add = (setup) => { const f = document.createElement('iframe'); setup(f); document.body.appendChild(f); };
         add((f) => { f.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(dataHtml); });
         add((f) => { f.sandbox = 'allow-scripts'; f.srcdoc = srcdocHtml; });
         add((f) => { f.src = httpUrl; });
         return await Promise.race([all, new Promise((r) => setTimeout(() => r(seen), 8000))]);`,
        [frameWriteScript(key, 'frame-data.txt'), frameWriteScript(key, 'frame-srcdoc.txt'), `http://127.0.0.1:${port}/`],
      );
      // Frames made from text take the page's script policy, so their scripts never run; the frame
      // from another origin tried, and got no call served.
      expect(Object.keys(outcomes)).toEqual(['frame-http.txt']);
      for (const outcome of Object.values(outcomes)) expect(outcome).not.toMatch(/^answered 200/);
      expect(readdirSync(join(app.home, 'Downloads'))).toEqual([]);

      // A same-origin frame has no bridge of its own; the page's own calls still work.
      const own = await s.evalAsync<[boolean, boolean, string, [number, string]]>(
        `const key = args[0];
         const load = (setup) => new Promise((resolve) => {
           const f = document.createElement('iframe'); f.onload = () => resolve(f); setup(f); document.body.appendChild(f); });
         const blank = await load((f) => { f.srcdoc = '<p>same origin</p>'; });
         const page = await load((f) => { f.src = '/'; });
         const wrote = await window.__VELMORA_BRIDGE__.invoke('plugin:fs|write_file', new TextEncoder().encode('page'),
           { headers: { path: 'page.txt', options: '{"baseDir":7}' } }).then(() => 'ok', (e) => e);
         const r = await fetch('/__bridge/invoke/plugin%3Afs%7Cwrite_file%G1', { method: 'POST',
           headers: { 'velmora-invoke-key': key, 'content-type': 'application/json' }, body: '{}' });
         return ['__VELMORA_BRIDGE__' in blank.contentWindow, '__VELMORA_BRIDGE__' in page.contentWindow, wrote,
                 [r.status, await r.text()]];`,
        [key],
      );
      expect(own).toEqual([false, false, 'ok', [400, 'bridge calls come only from the page']]);
      // Written after the frames' attempts were answered: a frame's write that landed late shows here too.
      expect(readdirSync(join(app.home, 'Downloads'))).toEqual(['page.txt']);
    } finally {
      server.close();
    }
  });

  it('keeps the key from page code that replaces fetch, Headers and JSON', async () => {
    const app = apps.at(-1) ?? (await AppDriver.launch());
    if (!apps.includes(app)) apps.push(app);
    const s = app.session;
    const key = await s.evalAsync<string>(invoke('plugin:test|invoke_key'));
    const got = await s.evalAsync<{ seen: string; results: unknown[] }>(
      `const seen = [];
       const record = (...values) => { try { seen.push(JSON.stringify(values)); } catch (e) { seen.push(String(values)); } };
       const realFetch = window.fetch, realSet = Headers.prototype.set, realAppend = Headers.prototype.append;
       const realStringify = JSON.stringify;
       window.fetch = function (input, init) {
         record(String(input), init && init.headers, init && Object.keys(init));
         return realFetch.apply(this, arguments);
       };
       Headers.prototype.set = function (n, v) { record('set', n, v); return realSet.call(this, n, v); };
       Headers.prototype.append = function (n, v) { record('append', n, v); return realAppend.call(this, n, v); };
       JSON.stringify = function (v, ...rest) { const out = realStringify(v, ...rest); seen.push(out); return out; };
       // Getters that would run with the call's options or headers object at hand.
       for (const name of ['signal', 'credentials', 'mode', 'content-type', 'velmora-invoke-key']) {
         Object.defineProperty(Object.prototype, name, { configurable: true,
           get() { record('get', name, this); return undefined; }, set(v) { record('set', name, this, v); } });
       }
       let results;
       try {
         results = [
           await window.__VELMORA_BRIDGE__.invoke('plugin:window|scale_factor'),
           new Uint8Array(await window.__VELMORA_BRIDGE__.invoke('plugin:test|echo_bytes', new Uint8Array([1, 2, 3]))).join(','),
           await window.__VELMORA_BRIDGE__.invoke('plugin:fs|remove', { path: '/x' }).catch((e) => e),
         ];
       } finally {
         window.fetch = realFetch;
         Headers.prototype.set = realSet;
         Headers.prototype.append = realAppend;
         JSON.stringify = realStringify;
         for (const name of ['signal', 'credentials', 'mode', 'content-type', 'velmora-invoke-key']) delete Object.prototype[name];
       }
       return { seen: seen.join(' | '), results };`,
    );
    expect(got.results).toEqual([1, '3,2,1', 'Command plugin:fs|remove not allowed by ACL']);
    expect(got.seen).not.toContain(key);
  });
});
