// The window stays on the page: navigations away are refused (https ones go to the system
// browser), reloads and routes still work, and a new document never gets the old one's deliveries.
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver, PAGE_ORIGIN } from './app';
import { profileWithRecordingBrowser, readOpened, waitUntil } from './support/recording-browser';

const MAKER = 'https://account.tarnwick.com';

describe('the window keeps to the page', () => {
  let app: AppDriver;
  let opened: string;
  let server: Server;
  let foreign: string;
  const served: string[] = [];

  beforeAll(async () => {
    server = createServer((req, res) => {
      served.push(`${req.method} ${req.url}`);
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<title>foreign</title><script>window.__VELMORA_DELIVER__ = () => {};</script>');
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
    foreign = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
    const profile = profileWithRecordingBrowser('navigation');
    opened = profile.opened;
    app = await AppDriver.launch({ home: profile.home });
  });
  afterAll(async () => {
    await app?.close();
    server?.close();
  });

  it('refuses every way out of the page and sends https addresses to the browser', async () => {
    const s = app.session;
    await s.execute('window.__sameDocument = true;');
    const form = (action: string) =>
      `const f = document.createElement('form'); f.method = 'post'; f.action = ${JSON.stringify(action)};
       const i = document.createElement('input'); i.name = 'q'; i.value = 'v'; f.appendChild(i);
       document.body.appendChild(f); f.submit();`;
    const ways = [
      `location.href = 'about:blank';`,
      `location.href = '${MAKER}/nav-location';`,
      `location.href = '${foreign}/location';`,
      `location.href = 'data:text/html,<title>foreign</title>';`,
      // Without a user's click the web view itself blocks these.
      `window.open('${MAKER}/nav-window');`,
      `window.open('${foreign}/window');`,
      form(`${foreign}/form`),
      form(`${MAKER}/form`),
    ];
    // window.open as page code calls it: in a click handler.
    const opener = (url: string) =>
      `const b = document.createElement('button'); b.id = 'open-window'; b.textContent = 'open';
       b.onclick = () => { window.__opened = window.open(${JSON.stringify(url)}); b.remove(); };
       document.body.prepend(b);`;
    ways.push(opener(`${MAKER}/nav-clicked-window`), opener(`${foreign}/clicked-window`));
    for (const way of ways) {
      await s.execute(way);
      if (way.includes('open-window')) await s.click(await s.findElement('#open-window'));
      await new Promise((r) => setTimeout(r, 700));
      expect(await s.execute('return [location.origin, window.__sameDocument === true, document.title !== "foreign"];'), way).toEqual([
        PAGE_ORIGIN,
        true,
        true,
      ]);
    }
    const expected = [`${MAKER}/nav-location`, `${MAKER}/nav-clicked-window`];
    await waitUntil('the https addresses to reach the browser', () => readOpened(opened).length >= expected.length).catch((e) => {
      throw new Error(`${e.message}: ${readOpened(opened).join(', ')} ${app.log().split('\n').filter((l) => l.includes('velmora')).join(' / ')}`);
    });
    await new Promise((r) => setTimeout(r, 500)); // nothing else arrives late
    expect(readOpened(opened).sort()).toEqual(expected.sort());
    expect(served.filter((r) => r.startsWith('POST') || r.includes('/window'))).toEqual([]);
  });

  it('reloads and follows routes of the page', async () => {
    const s = app.session;
    await s.refresh();
    await app.waitForPage();
    expect(await s.execute('return [location.origin, window.__sameDocument === undefined];')).toEqual([PAGE_ORIGIN, true]);
    await s.execute(`location.assign('/no/such/route');`);
    await s.waitFor(() => s.execute<boolean>('return location.pathname === "/no/such/route";'), { what: 'the route' });
    await app.waitForPage();
    await s.execute(`location.assign('/');`);
    await s.waitFor(() => s.execute<boolean>('return location.pathname !== "/no/such/route";'), { what: 'the way back' });
    await app.waitForPage();
  });

  it('drops the old document\'s listeners on a reload', async () => {
    const s = app.session;
    const drop = `return await window.__VELMORA_BRIDGE__.invoke('plugin:test|file_drop',
                    { steps: [{ motion: [10, 10] }, { data: ['/tmp/velmora-dropped.png'] }, { drop: [10, 10] }] });`;
    // A listener whose callback id is high enough that the next document has one of that id too.
    const handler = await s.evalAsync<number>(
      `const b = window.__VELMORA_BRIDGE__;
       for (let i = 0; i < 40; i++) b.transformCallback(() => {});
       const handler = b.transformCallback(() => {});
       await b.invoke('plugin:event|listen', { event: 'window://drag-drop', target: { kind: 'Window', label: 'main' }, handler });
       return handler;`,
    );
    await s.refresh();
    await app.waitForPage();
    const got = await s.evalAsync<{ stale: unknown[]; fresh: unknown[] }>(
      `const b = window.__VELMORA_BRIDGE__;
       const stale = [], fresh = [];
       while (b.transformCallback((e) => stale.push(e)) < args[0]);
       await (async () => { ${drop} })();
       await new Promise((r) => setTimeout(r, 700));
       const handler = b.transformCallback((e) => fresh.push(e.event));
       await b.invoke('plugin:event|listen', { event: 'window://drag-drop', target: { kind: 'Window', label: 'main' }, handler });
       await (async () => { ${drop} })();
       const end = Date.now() + 3000;
       while (!fresh.length && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
       return { stale, fresh };`,
      [handler],
    );
    expect(got).toEqual({ stale: [], fresh: ['window://drag-drop'] });
  });
});
