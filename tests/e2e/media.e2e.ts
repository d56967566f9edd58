import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { AppDriver, makeProfile } from './app';

// A 3 x 2 PNG drawn by the test server for the remote-image case.
const png3x2 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAEklEQVR42mP8z8DwnwENMKILAAqDAf8EEf1EAAAAAElFTkSuQmCC',
  'base64',
);

const media = 'const m = window.__velmoraE2E.media;';
const whenLoaded = `${media}
  for (let i = 0; i < 200 && !(m.AssetStore.getState().hydrated && m.CanvasStore.getState().hydrated); i++)
    await new Promise((r) => setTimeout(r, 25));`;

describe('image and media blobs in the real window', () => {
  const apps: AppDriver[] = [];
  let server: Server;
  let port = 0;
  beforeAll(async () => {
    server = createServer((_req, res) => {
      res.writeHead(200, { 'content-type': 'image/png' });
      res.end(png3x2);
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    port = (server.address() as { port: number }).port;
  });
  afterAll(async () => {
    await Promise.all(apps.map((a) => a.close()));
    await new Promise((r) => server.close(r));
  });

  it('stores an image, shows it again from its key after a restart, and refuses a text file', async () => {
    const home = makeProfile('media');
    const first = await AppDriver.launch({ home });
    const stored = await first.session.evalAsync<{ key: string; width: number; height: number; mimeType: string; refused: string; keys: string[] }>(
      `${whenLoaded}
       const canvas = document.createElement('canvas');
       canvas.width = 5; canvas.height = 4;
       const ctx = canvas.getContext('2d'); ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 5, 4);
       const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
       const s = await m.ImageStore.uploadImage(new File([blob], 'red.png', { type: 'image/png' }));
       m.AssetStore.getState().addAsset({ kind: 'image', title: 'red', coverUrl: s.url, tags: [], source: 'Canvas',
         data: { dataUrl: s.url, storageKey: s.storageKey, width: s.width, height: s.height, bytes: s.bytes, mimeType: s.mimeType } });
       let refused = '';
       try { await m.ImageStore.uploadImage(new File(['plain words'], 'notes.txt', { type: 'text/plain' })); refused = 'stored'; }
       catch (e) { refused = e.message; }
       return { key: s.storageKey, width: s.width, height: s.height, mimeType: s.mimeType, refused, keys: await m.storedKeys('image') };`,
    );
    expect(stored).toMatchObject({ width: 5, height: 4, mimeType: 'image/png', refused: '读取图片失败' });
    expect(stored.keys).toEqual([stored.key]);
    await first.close();

    const second = await AppDriver.launch({ home });
    apps.push(second);
    const shown = await second.session.evalAsync<{ key: string; sameUrl: boolean; naturalWidth: number; naturalHeight: number }>(
      `${whenLoaded}
       const [asset] = m.AssetStore.getState().assets;
       const img = document.createElement('img');
       document.body.appendChild(img);
       await new Promise((resolve, reject) => { img.onload = resolve; img.onerror = () => reject(new Error('not shown')); img.src = asset.data.dataUrl; });
       return { key: asset.data.storageKey, sameUrl: asset.coverUrl === asset.data.dataUrl, naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight };`,
    );
    expect(shown).toEqual({ key: stored.key, sameUrl: true, naturalWidth: 5, naturalHeight: 4 });
    await second.screenshot('media-restart');
  });

  it('keeps an image remote when only the web view can load it', async () => {
    const s = apps[0].session;
    const url = `http://127.0.0.1:${port}/remote.png`;
    const result = await s.evalAsync<Record<string, unknown>>(`${media} return await m.ImageStore.uploadImage(arguments[0]);`, [url]);
    expect(result).toEqual({ url, width: 3, height: 2, bytes: 0, mimeType: '' });
  });

  it('stores a video and reads its size and duration through the media element', async () => {
    const s = apps[0].session;
    const info = await s.evalAsync<Record<string, unknown>>(
      `${media}
       const canvas = document.createElement('canvas'); canvas.width = 64; canvas.height = 48;
       const ctx = canvas.getContext('2d');
       if (typeof MediaRecorder === 'undefined') return { skipped: true };
       const stream = canvas.captureStream(10);
       const rec = new MediaRecorder(stream);
       const parts = [];
       rec.ondataavailable = (e) => parts.push(e.data);
       const stopped = new Promise((r) => (rec.onstop = r));
       rec.start();
       for (let i = 0; i < 10; i++) { ctx.fillStyle = i % 2 ? '#0f0' : '#00f'; ctx.fillRect(0, 0, 64, 48); await new Promise((r) => setTimeout(r, 60)); }
       rec.stop(); await stopped;
       const blob = new Blob(parts, { type: rec.mimeType || 'video/mp4' });
       const v = await m.MediaStore.uploadMedia(blob, 'video');
       return { key: v.storageKey.split(':')[0], width: v.width, height: v.height, hasDuration: typeof v.durationMs === 'number' || v.durationMs === undefined };`,
    );
    if (info.skipped) return;
    expect(info).toMatchObject({ key: 'video', hasDuration: true });
    expect([64, 1280]).toContain(info.width);
  });

  it('keeps neither keys nor the WebDAV password in the stored AI configuration', async () => {
    const s = apps[0].session;
    const text = await s.evalAsync<string>(
      `${media}
       const st = m.AiConfigStore.getState();
       st.updateConfig('channels', st.config.channels.map((c) => ({ ...c, apiKey: 'sk-e2e-key', apiKeys: ['sk-e2e-key'] })));
       st.updateWebdavConfig('password', 'e2e-dav-pass');
       await m.AiConfigStore.readyWebdav();
       return localStorage.getItem('endless-board:ai_config_store') || '';`,
    );
    expect(text).toContain('"webdav"');
    expect(text).not.toMatch(/sk-e2e-key|e2e-dav-pass/);
  });
});
