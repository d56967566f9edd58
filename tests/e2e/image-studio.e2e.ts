// Image Studio in the real window against loopback AI services: a run with a failing slot and
// its retry, the settings dialog when nothing is configured, logs across a restart, a result
// kept in My Assets past its log, window drops on the strip.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { solidPng } from '../server-kit/modules/ai-common';
import { OpenAiService } from '../server-kit/modules/openai';
import { AppDriver, makeProfile } from './app';
import { useAccountChannel } from './support/canvas';
import { pressWhenStill } from './support/motion';

describe('Image Studio', () => {
  let kit: Kit;
  let app: AppDriver;
  let gateway: string;
  const home = makeProfile('image-studio');
  const openai = new OpenAiService();

  const launch = async () => {
    app = await AppDriver.launch({ home, signedIn: { kit } });
    gateway = kit.url(app.account!.gatewayPath);
    await app.open('/image');
    await useAccountChannel(app, gateway);
    await app.session.waitFor(() => exists('[data-testid="studio-page"]'), { what: 'the studio page' });
  };
  const exists = (css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0]);', [css]);
  const count = (css: string) => app.session.execute<number>('return document.querySelectorAll(arguments[0]).length;', [css]);
  const click = (css: string) => app.session.execute('document.querySelector(arguments[0]).click(); return true;', [css]);
  const toasts = () => app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-message-notice')].map((e) => e.textContent);`);
  const setPrompt = (text: string) =>
    app.session.execute(
      `const el = document.querySelector('[data-testid="studio-prompt"]');
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(el, arguments[0]);
       el.dispatchEvent(new Event('input', { bubbles: true })); return true;`,
      [text],
    );
  const setConfig = (patch: Record<string, string>) =>
    app.session.execute('window.__velmoraE2E.aiConfigStore.setState((s) => ({ config: { ...s.config, ...arguments[0] } })); return true;', [patch]);
  const storedLogs = () => app.session.evalAsync<Array<{ id: string; images: Array<{ dataUrl: string; storageKey?: string }> }>>(
    `const db = await new Promise((res, rej) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => res(r.result); r.onerror = () => rej(r.error); });
     return await new Promise((res) => { const q = db.transaction('image_generation_logs').objectStore('image_generation_logs').getAll(); q.onsuccess = () => res(q.result); });`,
  );
  const drawerSettled = () =>
    app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('.ant-drawer-open') && !document.querySelector('.ant-drawer [class*="-motion-"]');`), {
      what: 'the drawer to settle',
    });
  const imagesDrawn = (css: string) =>
    app.session.execute<number>(`return [...document.querySelectorAll(arguments[0])].filter((i) => i.complete && i.naturalWidth > 0).length;`, [css]);

  beforeAll(async () => {
    kit = await startKit({ origins: 1, modules: [openai] });
    await launch();
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('three images with one slot failing: two images and a failed cell whose Retry succeeds, each logged', async () => {
    let served = 0;
    kit.route({
      method: 'POST',
      path: '/v1/images/generations',
      handler: () => {
        served += 1;
        if (served === 2) return { status: 500, json: { error: { message: 'slot refused', type: 'server_error' } } };
        return { json: { created: 1, data: [{ b64_json: solidPng(96, 96, [40 * served, 120, 200]).toString('base64') }] } };
      },
    });
    const known = (await storedLogs()).map((l) => l.id);
    const logsBefore = known.length;
    await setConfig({ count: '3' });
    await setPrompt('A lighthouse at dusk over a calm sea');
    await click('[data-testid="studio-generate"]');
    await app.session.waitFor(async () => (await count('[data-testid="result-card"]')) === 2 && (await count('[data-testid="failed-cell"]')) === 1, { what: 'two images and a failed cell' });
    await app.session.waitFor(async () => (await toasts()).some((t) => ['图片已生成', 'Images generated'].includes(t)), { what: 'the generated toast' });
    expect(await app.session.execute<string>(`return document.querySelector('[data-testid="failed-cell-error"]').textContent;`)).toContain('slot refused');
    await app.session.waitFor(async () => (await imagesDrawn('[data-testid="result-card"] img')) === 2, { what: 'both results drawn' });
    await app.session.waitFor(async () => (await storedLogs()).length === logsBefore + 1, { what: 'the run logged' });
    await app.session.waitFor(async () => (await count('[data-testid="log-card"]')) === logsBefore + 1, { what: 'the run listed' });
    await app.screenshot('image-studio-failed-slot');

    await click('[data-testid="failed-cell-retry"]');
    await app.session.waitFor(async () => (await count('[data-testid="result-card"]')) === 3, { what: 'the retried slot to succeed' });
    await app.session.waitFor(async () => (await count('[data-testid="log-card"]')) === logsBefore + 2, { what: 'the retry logged' });
    const logs = (await storedLogs()).filter((l) => !known.includes(l.id));
    expect(logs.map((l) => l.images.length).sort()).toEqual([1, 2]);
    // Stored without object URLs.
    expect(logs.flatMap((l) => l.images.map((i) => i.dataUrl))).toEqual(['', '', '']);
    await app.screenshot('image-studio-retried');
  });

  it('not configured: the settings dialog opens with its continue prompt', async () => {
    // Channels without keys serve nothing.
    const channels = await app.session.execute<unknown[]>('return window.__velmoraE2E.aiConfigStore.getState().config.channels;');
    await app.session.execute(
      'window.__velmoraE2E.aiConfigStore.setState((s) => ({ config: { ...s.config, channels: s.config.channels.map((c) => ({ ...c, apiKey: "", apiKeys: [] })) } })); return true;',
    );
    const logsBefore = (await storedLogs()).length;
    await setPrompt('a harbour');
    await click('[data-testid="studio-generate"]');
    await app.session.waitFor(() => exists('[data-settings-dialog] .ant-tabs-tab-active[data-node-key="channels"]'), { what: 'the settings dialog' });
    expect(await app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().shouldPromptContinue;')).toBe(true);
    await app.session.waitFor(() => app.session.execute<boolean>(`return !document.querySelector('.ant-modal[class*="ant-zoom-"]');`), { what: 'the dialog to settle' });
    await app.screenshot('image-studio-not-configured');
    await app.session.execute('window.__velmoraE2E.aiConfigStore.getState().setConfigDialogOpen(false); return true;');
    expect((await storedLogs()).length).toBe(logsBefore);
    await app.session.execute('window.__velmoraE2E.aiConfigStore.setState((s) => ({ config: { ...s.config, channels: arguments[0] } })); return true;', [channels]);
  });

  it('after a restart the logs list with thumbnails; a result in My Assets keeps its image after its log is deleted', async () => {
    const logs = await storedLogs();
    const thumbs = logs.reduce((n, l) => n + Math.min(4, l.images.length), 0);
    await app.close();
    await launch();
    await app.session.waitFor(async () => (await count('[data-testid="log-card"]')) === logs.length, { what: 'the logs after the restart' });
    await app.session.waitFor(async () => (await imagesDrawn('[data-testid="log-thumb"]')) === thumbs, { what: 'the thumbnails drawn' });
    await app.screenshot('image-studio-after-restart');

    // Preview the run's log and keep its first image in My Assets.
    const runCard = logs.find((l) => l.images.length === 2)!.id;
    await click(`[data-log-id="${runCard}"]`);
    await app.session.waitFor(async () => (await imagesDrawn('[data-testid="result-card"] img')) === 2, { what: 'the previewed images' });
    expect(await app.session.execute<string>('return window.__velmoraE2E.aiConfigStore.getState().config.count;')).toBe('3');
    await click('[data-testid="result-card"] [data-testid="result-save-asset"]');
    await app.session.waitFor(async () => (await toasts()).some((t) => ['已加入我的资产', 'Added to My Assets'].includes(t)), { what: 'the asset toast' });
    const asset = await app.session.execute<{ title: string; storageKey: string; source: string }>(
      'const a = window.__velmoraE2E.media.AssetStore.getState().assets[0]; return { title: a.title, storageKey: a.data.storageKey, source: a.metadata.source };',
    );
    expect(asset.title).toMatch(/^(生成结果|Generated image) 1$/);
    expect(asset.source).toBe('image-page');

    await click(`[data-log-id="${runCard}"] input[type="checkbox"]`);
    await click('[data-testid="log-delete"]');
    // Pressed once it stands still: while the confirmation zooms in, a press can land beside it.
    await pressWhenStill(app, '[data-testid="confirm-delete-logs"]');
    await app.session.waitFor(async () => (await count('[data-testid="log-card"]')) === logs.length - 1, { what: 'the log deleted' });
    expect(await count('[data-testid="result-card"]')).toBe(0);
    const kept = await app.session.evalAsync<{ width: number } | string>(
      `const blob = await window.__velmoraE2E.media.ImageStore.getImageBlob(args[0]);
       if (!blob) return 'no blob under ' + args[0] + '; stored: ' + JSON.stringify(await window.__velmoraE2E.media.storedKeys('image'));
       const bitmap = await createImageBitmap(blob); return { width: bitmap.width };`,
      [asset.storageKey],
    );
    expect(kept).toEqual({ width: 96 });
  });

  it('two images dropped on the strip become two references; dropped beside it, none', async () => {
    await click('[data-testid="log-new"]');
    const desk = mkdtempSync(join(tmpdir(), 'velmora-studio-drop-'));
    const files = ['one.png', 'two.png'].map((name, i) => {
      const path = join(desk, name);
      writeFileSync(path, solidPng(40, 30, [200, 60 * i, 40]));
      return path;
    });
    const drop = (paths: string[], at: { x: number; y: number }) =>
      app.session.evalAsync<unknown>(
        `const [paths, at] = args;
         const b = window.__VELMORA_BRIDGE__;
         const scale = await b.invoke('plugin:window|scale_factor', { label: 'main' });
         return b.invoke('plugin:test|file_drop', { scale, steps: [{ motion: [at.x, at.y] }, { data: paths }, { motion: [at.x, at.y] }, { drop: [at.x, at.y] }, { flush: true }] });`,
        [paths, at],
      );
    const strip = await app.session.execute<{ x: number; y: number; bottom: number }>(
      `const r = document.querySelector('[data-testid="reference-strip"]').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2, bottom: r.bottom };`,
    );
    // Beside the strip: the prompt box above it.
    const beside = await app.session.execute<{ x: number; y: number }>(
      `const r = document.querySelector('[data-testid="studio-prompt"]').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    );
    await drop(files, beside);
    await drop(files, { x: Math.round(strip.x), y: Math.round(strip.y) });
    await app.session.waitFor(async () => (await count('[data-testid="reference-item"]')) === 2, { what: 'two references' });
    await app.session.waitFor(async () => (await imagesDrawn('[data-testid="reference-item"] img')) === 2, { what: 'the references drawn' });
    expect(await app.session.execute<string[]>(`return [...document.querySelectorAll('[data-testid="reference-item"] figcaption')].map((e) => e.textContent);`)).toEqual(
      expect.arrayContaining([expect.stringMatching(/1/), expect.stringMatching(/2/)]),
    );
    expect(await count('[data-testid="reference-item"]')).toBe(2);
    await app.screenshot('image-studio-dropped-references');
  });

  it('below the wide breakpoint the logs and settings move into drawers opened beside the title', async () => {
    const rect = await app.session.execute<{ width: number; height: number }>('return { width: window.outerWidth, height: window.outerHeight };');
    try {
      await app.session.setWindowRect({ width: 960, height: 760 });
      await app.session.waitFor(async () => (await app.session.execute<string>(`return document.querySelector('[data-testid="studio-page"]').dataset.layout;`)) === 'medium', { what: 'the medium layout' });
      expect(await exists('[data-testid="log-column"]')).toBe(false);
      await click('[data-testid="open-logs"]');
      await app.session.waitFor(async () => (await count('.ant-drawer-open [data-testid="log-list"]')) === 1, { what: 'the logs drawer' });
      await drawerSettled();
      await app.screenshot('image-studio-logs-drawer');
      // Previewing a log closes the drawer.
      await click('.ant-drawer-open [data-testid="log-card"]');
      await app.session.waitFor(async () => (await count('.ant-drawer-open [data-testid="log-list"]')) === 0, { what: 'the drawer closed by a preview' });

      // The window is never narrower than 960: the narrowest layout is checked on the page's own tests.
      await click('[data-testid="open-settings"]');
      await app.session.waitFor(async () => (await count('.ant-drawer-open [data-testid="image-studio-settings"]')) === 1, { what: 'the settings drawer' });
      await drawerSettled();
      await app.screenshot('image-studio-settings-drawer');
    } finally {
      await app.session.setWindowRect(rect);
    }
  });
});
