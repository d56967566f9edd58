import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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
       // The store links media after its load; whoever hands an asset on asks for it linked.
       const [listed] = m.AssetStore.getState().assets;
       const asset = (await m.AssetStore.mediaLinks.linked(listed.id)) ?? listed;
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

  it.each([
    ['a VP8 WebM', 'webm', ['-c:v', 'libvpx', '-b:v', '200k'], 64, 48, 1500],
    ['an H.264 MP4', 'mp4', ['-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart'], 96, 54, 2000],
  ])('stores %s and reads its own size and duration through the media element', async (_label, ext, codec, width, height, durationMs) => {
    // Made by ffmpeg with a size and length of its own, so neither the 1280 x 720 fallback nor
    // a missing duration can pass.
    const dir = mkdtempSync(join(tmpdir(), 'velmora-video-'));
    const file = join(dir, `clip.${ext}`);
    execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', `testsrc=size=${width}x${height}:rate=10:duration=${durationMs / 1000}`, ...codec, '-y', file]);
    const bytes = readFileSync(file).toString('base64');
    rmSync(dir, { recursive: true, force: true });
    const s = apps[0].session;
    const info = await s.evalAsync<Record<string, unknown>>(
      `${media}
       const data = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const v = await m.MediaStore.uploadMedia(new Blob([data], { type: arguments[1] }), 'video');
       return { kind: v.storageKey.split(':')[0], width: v.width, height: v.height, durationMs: v.durationMs ?? null, mimeType: v.mimeType };`,
      [bytes, `video/${ext}`],
    );
    expect(info).toMatchObject({ kind: 'video', width, height, mimeType: `video/${ext}` });
    expect(typeof info.durationMs).toBe('number');
    expect(Math.abs((info.durationMs as number) - durationMs)).toBeLessThanOrEqual(150);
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
