// Video Studio in the real window against loopback services: a task still pending when the
// program closes is polled again after the restart and ends as a stored, playable video; and
// nothing of the app ever connects to the local agent's address.
import { execFileSync } from 'node:child_process';
import { createServer, type Server } from 'node:net';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { VideoService } from '../server-kit/modules/video';
import { AppDriver, closeAccountKits, makeProfile } from './app';
import { createProject, openCanvas, useAccountChannel } from './support/canvas';
import { pressWhenStill } from './support/motion';

const pollIntervalMs = 5_000;

async function openVideoStudio(app: AppDriver) {
  await app.open('/video');
  await app.session.waitFor(() => app.session.execute<boolean>(`return !!document.querySelector('[data-testid="studio-generate"]');`), { what: 'Video Studio', timeoutMs: 30_000 });
}

const storedLogs = (app: AppDriver) =>
  app.session.evalAsync<Array<Record<string, unknown>>>(
    `const db = await new Promise((ok, fail) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     const all = await new Promise((ok, fail) => { const r = db.transaction('video_generation_logs').objectStore('video_generation_logs').getAll(); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     db.close();
     return JSON.parse(JSON.stringify(all));`,
  );

async function waitForStatus(app: AppDriver, status: string, timeoutMs: number) {
  return app.session.waitFor(
    async () => {
      const logs = await storedLogs(app);
      return logs.length === 1 && logs[0]!.status === status ? logs[0] : undefined;
    },
    { what: `the stored log to read "${status}"`, timeoutMs, intervalMs: 250 },
  );
}

function filesHolding(text: string, dir: string): string[] {
  try {
    return execFileSync('grep', ['-rlF', '--', text, dir], { encoding: 'utf8' }).split('\n').filter(Boolean);
  } catch (error) {
    // grep's status 1: nothing found.
    if ((error as { status?: number }).status === 1) return [];
    throw error;
  }
}

async function listenWhenFree(server: Server, port: number, timeoutMs = 120_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      await new Promise<void>((ok, fail) => {
        const failed = (error: Error) => {
          server.off('listening', listening);
          fail(error);
        };
        const listening = () => {
          server.off('error', failed);
          ok();
        };
        server.once('error', failed);
        server.once('listening', listening);
        server.listen(port, '127.0.0.1');
      });
      return;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EADDRINUSE' || Date.now() > end) throw error;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

const mediaKeys = (app: AppDriver) =>
  app.session.evalAsync<string[]>(
    `const db = await new Promise((ok, fail) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     const keys = await new Promise((ok, fail) => { const r = db.transaction('media_files').objectStore('media_files').getAllKeys(); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     db.close();
     return keys;`,
  );

/** Smallest gap between two consecutive polls of the list (milliseconds). */
const smallestGap = (times: number[]) => Math.min(...times.slice(1).map((time, i) => time - times[i]!));

describe('Video Studio across a restart', () => {
  let kit: Kit | undefined;
  let app: AppDriver | undefined;
  afterAll(async () => {
    await app?.close();
    await closeAccountKits();
    await kit?.close();
  });

  it('a task pending when the program closed is polled again and plays; polls stay 5 s apart; no key is stored', async () => {
    const video = new VideoService();
    kit = await startKit({ origins: 2, modules: [video] });
    const home = makeProfile('video-resume');
    app = await AppDriver.launch({ home, signedIn: { kit } });
    const gateway = kit.url(app.account!.gatewayPath);
    const key = 'sk-test-key-1';
    await openVideoStudio(app);
    await useAccountChannel(app, gateway);
    video.setScript({ pendingPolls: 3 });

    const prompt = await app.session.findElement('[data-testid="studio-prompt"]');
    await app.session.sendKeys(prompt, 'a slow pan over a test pattern');
    await app.session.click(await app.session.findElement('[data-testid="studio-generate"]'));
    const pending = await waitForStatus(app, 'pending', 30_000);
    // Two polls in this run, then the program goes while the task is still pending.
    await kit.waitForRequest((r) => r.method === 'GET' && /^\/v1\/videos\/[^/]+$/.test(r.path), { count: 2, timeoutMs: 30_000 });
    const firstRun = video.calls.filter((c) => c.endpoint === 'poll').map((c) => kit!.requests().find((r) => r.id === c.requestId)!.time);
    expect(JSON.stringify(await storedLogs(app))).not.toContain(key);
    await app.close();
    app = undefined;
    const closedAt = Date.now();

    // The record on disk holds no key either: the web view's IndexedDB files.
    expect(filesHolding(key, join(home, '.local/share'))).toEqual([]);

    app = await AppDriver.launch({ home, signedIn: { kit } });
    const restartedAt = Date.now();
    await openVideoStudio(app);
    // Pending, busy, and Generate held back while the resumed task runs.
    await app.session.waitFor(
      () =>
        app!.session.execute<boolean>(
          `return !!document.querySelector('[data-testid="pending-cell"]') && !!document.querySelector('[data-testid="waiting-tag"]') && document.querySelector('[data-testid="studio-generate"]').disabled;`,
        ),
      { what: 'the resumed task to show as pending' },
    );
    await app.screenshot('video-studio-resuming');
    const done = (await waitForStatus(app, 'success', 90_000))!;
    const finishedAt = Date.now();
    expect(done.id).toBe(pending!.id);
    expect(JSON.stringify(done)).not.toContain(key);
    expect((done.task as { id: string }).id).toBe((pending!.task as { id: string }).id);

    const playable = (await app.session.waitFor(
      async () => {
        const v = await app!.session.execute<{ readyState: number; width: number; duration: number } | null>(
          `const v = document.querySelector('[data-testid="video-result-player"]'); return v ? { readyState: v.readyState, width: v.videoWidth, duration: v.duration } : null;`,
        );
        // The player's size comes from the decoder's caps, which can land a little after its data.
        return v && v.readyState >= 2 && v.width > 0 ? v : undefined;
      },
      { what: 'the finished video to play', timeoutMs: 30_000 },
    ))!;
    expect(playable.width).toBe(64);
    // Played to its middle and paused there, so the window shows a frame of it.
    await app.session.evalAsync(
      `const v = document.querySelector('[data-testid="video-result-player"]');
       v.muted = true;
       await v.play();
       while (v.currentTime < 0.5 && !v.ended) await new Promise((r) => v.requestVideoFrameCallback ? v.requestVideoFrameCallback(() => r()) : setTimeout(r, 50));
       v.pause();
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       return v.currentTime;`,
    );
    await app.screenshot('video-studio-resumed');

    // Kept in My Assets, then the log deleted: the asset's own copy still plays.
    const click = async (css: string) => app!.session.click(await app!.session.findElement(css));
    await click('[data-testid="video-result-asset"]');
    const asset = await app.session.waitFor(
      () => app!.session.execute<{ storageKey: string; source: string } | null>(
        'const a = window.__velmoraE2E.media.AssetStore.getState().assets.find((x) => x.kind === "video"); return a ? { storageKey: a.data.storageKey, source: a.metadata.source } : null;',
      ),
      { what: 'the video in My Assets' },
    );
    expect(asset!.source).toBe('video-page');
    expect(asset!.storageKey).not.toBe((done.video as { storageKey: string }).storageKey);
    await click(`[data-log-id="${done.id}"] input[type="checkbox"]`);
    await click('[data-testid="log-delete"]');
    // Pressed once it stands still: while the confirmation zooms in, a press can land beside it.
    await pressWhenStill(app, '[data-testid="confirm-delete-logs"]');
    await app.session.waitFor(async () => (await storedLogs(app!)).length === 0, { what: 'the log deleted' });
    const copy = await app.session.evalAsync<{ width: number } | string>(
      `const blob = await window.__velmoraE2E.media.MediaStore.getMediaBlob(args[0]);
       if (!blob) return 'no blob under ' + args[0];
       const v = document.createElement('video');
       v.muted = true;
       v.src = URL.createObjectURL(new Blob([await blob.arrayBuffer()], { type: blob.type }));
       await new Promise((ok, fail) => { v.onloadeddata = ok; v.onerror = () => fail(new Error('the copy does not play')); });
       return { width: v.videoWidth };`,
      [asset!.storageKey],
    );
    expect(copy).toEqual({ width: 64 });
    expect(await mediaKeys(app)).not.toContain((done.video as { storageKey: string }).storageKey);

    const allPolls = video.calls.filter((c) => c.endpoint === 'poll').map((c) => kit!.requests().find((r) => r.id === c.requestId)!.time);
    const secondRun = allPolls.slice(firstRun.length);
    expect(firstRun.length).toBeGreaterThanOrEqual(2);
    expect(secondRun.length).toBeGreaterThanOrEqual(1);
    expect(smallestGap(firstRun)).toBeGreaterThanOrEqual(pollIntervalMs - 50);
    if (secondRun.length > 1) expect(smallestGap(secondRun)).toBeGreaterThanOrEqual(pollIntervalMs - 50);
    // The figures the report quotes.
    console.log(
      `resumed task: ${firstRun.length} polls before closing, ${secondRun.length} after the restart; ` +
        `closed ${((restartedAt - closedAt) / 1000).toFixed(1)} s; finished ${((finishedAt - restartedAt) / 1000).toFixed(1)} s after the restart; ` +
        `smallest gaps ${smallestGap(firstRun)} ms / ${secondRun.length > 1 ? smallestGap(secondRun) : '-'} ms`,
    );
  }, 240_000);
});

describe('the local agent address', () => {
  let server: Server | undefined;
  let app: AppDriver | undefined;
  afterAll(async () => {
    await app?.close();
    await closeAccountKits();
    await new Promise((done) => (server ? server.close(() => done(undefined)) : done(undefined)));
  });

  it('a listener on 127.0.0.1:17371 sees no connection while the header connects and both studios are shown', async () => {
    const seen: string[] = [];
    server = createServer((socket) => {
      seen.push(`${socket.remoteAddress}:${socket.remotePort}`);
      socket.destroy();
    });
    // Another suite on this machine may hold the port for a while: wait until it is ours.
    await listenWhenFree(server, 17371);
    app = await AppDriver.launch({
      signedIn: true,
      // A stored address with a trailing "/" and a token left by an older version: the header's
      // silent connect cleans the address and writes it back, which shows it ran.
      pageScript: `if (!localStorage.getItem('agent-seeded')) { localStorage.setItem('agent-seeded', '1'); localStorage.setItem('canvas-agent-url', 'http://127.0.0.1:17371/'); localStorage.setItem('canvas-agent-token', 'agent-token'); }`,
    });
    await app.open('/');
    await app.session.waitFor(() => app!.session.execute<boolean>(`return localStorage.getItem('canvas-agent-url') === 'http://127.0.0.1:17371';`), {
      what: 'the header to connect the agent store',
    });
    for (const path of ['/image', '/video']) {
      await app.open(path);
      await app.session.waitFor(() => app!.session.execute<boolean>(`return !!document.querySelector('[data-testid="studio-generate"]');`), { what: `the studio at ${path}`, timeoutMs: 30_000 });
    }
    // A project page publishes its canvas for the agent bridge.
    const project = await createProject(app, { title: 'agent', nodes: [] });
    await openCanvas(app, project);
    expect(await app.session.execute<string | null>(`return localStorage.getItem('canvas-agent-url');`)).toBe('http://127.0.0.1:17371');
    expect(seen).toEqual([]);
  }, 120_000);
});
