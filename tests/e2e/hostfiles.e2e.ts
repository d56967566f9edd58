// Files into Downloads, reads of dropped files, the window's drop events, and the opener with
// its link routing, in the real window.
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';
import { profileWithRecordingBrowser, readOpened, waitUntil } from './support/recording-browser';

const MAKER = 'https://account.tarnwick.com';

describe('files, drops and the opener in the real window', () => {
  const apps: AppDriver[] = [];
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
  });

  it('writes a CJK-named file into Downloads and refuses a subfolder', async () => {
    const app = await AppDriver.launch();
    apps.push(app);
    const result = await app.session.evalAsync<string[]>(
      `const write = (name, text) => window.__VELMORA_BRIDGE__.invoke('plugin:fs|write_file', new TextEncoder().encode(text),
         { headers: { path: encodeURIComponent(name), options: JSON.stringify({ baseDir: 7 }) } })
         .then(() => 'ok', (e) => e);
       return [await write('画布 导出 1.png', 'first'), await write('画布 导出 1.png', '第二'), await write('a/b.png', 'x')];`,
    );
    const downloads = join(app.home, 'Downloads');
    expect(result).toEqual(['ok', 'ok', `forbidden path: ${downloads}/a/b.png`]);
    expect(readdirSync(downloads)).toEqual(['画布 导出 1.png']);
    expect(readFileSync(join(downloads, '画布 导出 1.png'), 'utf8')).toBe('第二');
  });

  it('sends drag events with physical positions and lets the page read only what was dropped', async () => {
    const app = apps[0];
    const desk = join(app.home, 'desk');
    mkdirSync(desk, { recursive: true });
    writeFileSync(join(desk, '图 1.png'), 'dropped bytes');
    writeFileSync(join(desk, 'other.png'), 'not dropped');
    writeFileSync(join(desk, 'hovered.png'), 'entered, never dropped');
    const dropped = join(desk, '图 1.png');
    const other = join(desk, 'other.png');
    const hovered = join(desk, 'hovered.png');

    const got = await app.session.evalAsync<{ actions: string[][]; events: unknown[]; reads: unknown[] }>(
      `const [dropped, other, hovered] = arguments;
       const b = window.__VELMORA_BRIDGE__;
       const events = [];
       for (const name of ['window://drag-enter', 'window://drag-over', 'window://drag-drop', 'window://drag-leave']) {
         const handler = b.transformCallback((e) => events.push([e.event, e.payload]));
         const id = await b.invoke('plugin:event|listen', { event: name, target: { kind: 'Window', label: 'main' }, handler });
         window.__VELMORA_EVENTS__.registerListener(name, id, handler);
       }
       const actions = [];
       actions.push(await b.invoke('plugin:test|file_drop', { steps: [
         { motion: [10, 20] }, { data: [hovered] }, { motion: [11, 21] }, { leave: true }, { flush: true }] }));
       actions.push(await b.invoke('plugin:test|file_drop', { scale: 2, steps: [
         { motion: [100, 50] }, { data: [dropped, other + '-missing'] }, { motion: [150, 75] }, { leave: true }, { drop: [150, 75] }, { flush: true }] }));
       const end = Date.now() + 5000;
       while (events.length < 6 && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
       const read = (p) => b.invoke('plugin:fs|read_file', { path: p }).then((buf) => new TextDecoder().decode(buf), (e) => 'refused: ' + e);
       return { actions, events, reads: [await read(dropped), await read(other), await read(hovered)] };`,
      [dropped, other, hovered],
    );
    expect(got.actions).toEqual([
      ['request-data', 'accept', 'accept', 'accept', 'left'],
      ['request-data', 'accept', 'accept', 'accept', 'finish', 'kept'],
    ]);
    expect(got.events).toEqual([
      ['window://drag-enter', { paths: [hovered], position: { x: 10, y: 20 } }],
      ['window://drag-over', { position: { x: 11, y: 21 } }],
      ['window://drag-leave', null],
      ['window://drag-enter', { paths: [dropped, other + '-missing'], position: { x: 200, y: 100 } }],
      ['window://drag-over', { position: { x: 300, y: 150 } }],
      ['window://drag-drop', { paths: [dropped, other + '-missing'], position: { x: 300, y: 150 } }],
    ]);
    expect(got.reads).toEqual(['dropped bytes', `refused: forbidden path: ${other}`, `refused: forbidden path: ${hovered}`]);
  });

  it('opens in-scope addresses with the desktop handler and routes only the clicks it should', async () => {
    const { home, opened } = profileWithRecordingBrowser();
    const app = await AppDriver.launch({ home });
    apps.push(app);
    const s = app.session;
    expect(await s.evalAsync(`return await window.__VELMORA_BRIDGE__.invoke('plugin:opener|open_url', { url: '${MAKER}/register' });`)).toBe(null);
    await waitUntil('the handler to record the address', () => readOpened(opened).length === 1);
    expect(readOpened(opened)).toEqual([`${MAKER}/register`]);
    // Any https address opens; every other scheme, and a named program, is refused.
    expect(await s.evalAsync(`return await window.__VELMORA_BRIDGE__.invoke('plugin:opener|open_url', { url: 'https://example.com/x' });`)).toBe(null);
    await waitUntil('the handler to record the second address', () => readOpened(opened).length === 2);
    const refused = ['http://example.com/x', 'file:///etc/passwd', 'smb://server/share', 'javascript:alert(1)', 'data:text/html,hi'];
    const answers = await s.evalAsync<string[]>(
      `const open = (args) => window.__VELMORA_BRIDGE__.invoke('plugin:opener|open_url', args).then(() => 'resolved', (e) => String(e));
       const [urls] = arguments;
       const out = [];
       for (const url of urls) out.push(await open({ url }));
       out.push(await open({ url: 'https://example.com/y', with: 'xterm' }));
       return out;`,
      [refused],
    );
    expect(answers).toEqual([...refused.map((u) => `Not allowed to open url ${u}`), 'opening with a named program is not allowed']);

    type Case = { name: string; href?: string; target?: string; init?: Record<string, unknown>; cancel?: boolean; child?: boolean };
    const cases: (Case & { opens: boolean; prevented: boolean })[] = [
      { name: 'ctrl', init: { ctrlKey: true }, opens: true, prevented: true },
      { name: 'blank', target: '_blank', opens: true, prevented: true },
      { name: 'shift', init: { shiftKey: true }, opens: true, prevented: true },
      { name: 'child', target: '_blank', child: true, opens: true, prevented: true },
      { name: 'meta', target: '_blank', init: { metaKey: true }, opens: false, prevented: false },
      { name: 'alt', target: '_blank', init: { altKey: true }, opens: false, prevented: false },
      { name: 'plain', opens: false, prevented: false },
      { name: 'middle', target: '_blank', init: { button: 1 }, opens: false, prevented: false },
      { name: 'script', target: '_blank', href: 'javascript:void(0)', opens: false, prevented: false },
      { name: 'no-href', target: '_blank', href: '', opens: false, prevented: false },
      { name: 'cancelled', target: '_blank', cancel: true, opens: false, prevented: true },
      { name: 'mailto', target: '_blank', href: 'mailto:someone@tarnwick.com', opens: false, prevented: true },
      { name: 'outside', target: '_blank', href: 'https://example.com/outside', opens: true, prevented: true },
      // Refused by the opener: nothing happens, and the page stays.
      { name: 'plain-http', target: '_blank', href: 'http://example.com/plain', opens: false, prevented: true },
    ];
    const prevented = await s.evalAsync<boolean[]>(
      `const [cases, maker] = arguments;
       const seen = [];
       // Registered after the opener's listener: records what it did, then keeps the page here.
       const keep = (e) => { seen.push(e.defaultPrevented); e.preventDefault(); };
       window.addEventListener('click', keep);
       for (const c of cases) {
         const a = document.createElement('a');
         const href = c.href === undefined ? maker + '/case-' + c.name : c.href;
         if (href !== '') a.setAttribute('href', href);
         if (c.target) a.target = c.target;
         const inner = document.createElement('span');
         inner.textContent = c.name;
         a.appendChild(inner);
         if (c.cancel) a.addEventListener('click', (e) => e.preventDefault());
         document.body.appendChild(a);
         (c.child ? inner : a).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...(c.init || {}) }));
         a.remove();
       }
       window.removeEventListener('click', keep);
       return seen;`,
      [cases, MAKER],
    );
    expect(Object.fromEntries(cases.map((c, i) => [c.name, prevented[i]]))).toEqual(
      Object.fromEntries(cases.map((c) => [c.name, c.prevented])),
    );
    const expected = [
      `${MAKER}/register`,
      'https://example.com/x',
      ...cases.filter((c) => c.opens).map((c) => c.href ?? `${MAKER}/case-${c.name}`),
    ];
    await waitUntil('the routed links to open', () => readOpened(opened).length >= expected.length);
    await new Promise((r) => setTimeout(r, 1000)); // nothing else arrives late
    expect(readOpened(opened).sort()).toEqual(expected.sort());
  });

  // The sign-in page's registration link shows why the page did not open: no browser on this
  // desktop, or an address the opener refuses.
  it.each([
    { why: 'no browser', register: undefined, shown: `no application is set to open ${MAKER}/register` },
    { why: 'refused', register: 'http://127.0.0.1:9/register', shown: 'Not allowed to open url http://127.0.0.1:9/register' },
  ])('shows on the sign-in page why the registration page did not open ($why)', async ({ register, shown }) => {
    const app = await AppDriver.launch({ runtimeConfig: register ? { REGISTER_URL: register } : {} });
    apps.push(app);
    const s = app.session;
    if (!register) {
      expect(
        await s.evalAsync(`return await window.__VELMORA_BRIDGE__.invoke('plugin:opener|open_url', { url: '${MAKER}/docs' }).then(() => 'resolved', String);`),
      ).toBe(`no application is set to open ${MAKER}/docs`);
    }
    await s.waitFor(async () => (await s.execute<string>('return location.pathname;')) === '/login', { what: 'the sign-in page' });
    await s.waitFor(async () => s.execute<boolean>(`return [...document.querySelectorAll('main button')].some((b) => b.textContent.includes('去注册'));`), {
      what: 'the registration link',
    });
    await s.evalAsync(`[...document.querySelectorAll('main button')].find((b) => b.textContent.includes('去注册')).click(); return null;`);
    await s.waitFor(async () => (await s.execute<string>('return document.body.innerText;')).includes(`无法打开注册页：${shown}`), {
      what: 'the reason shown on the sign-in page',
    });
  });
});
