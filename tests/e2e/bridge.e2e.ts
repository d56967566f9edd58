import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';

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
});
