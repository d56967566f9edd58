// Not a timed test: Video Studio with several pending tasks in its log, shown and left twenty
// times within a minute. Prints the polls each task received and the smallest gap between two
// polls of one task (the target: one poll per task per 5 s, however often the page is shown).
import { afterAll, it } from 'vitest';

import { startKit, type Kit } from '../../server-kit';
import { VideoService } from '../../server-kit/modules/video';
import { AppDriver } from '../app';
import { useAccountChannel } from '../support/canvas';

const tasks = Number(process.env.BENCH_VIDEO_TASKS ?? 4);
const visits = 20;
const minuteMs = 60_000;

let app: AppDriver | undefined;
let kit: Kit | undefined;
afterAll(async () => {
  await app?.close();
  await kit?.close();
});

const showing = (app: AppDriver, path: string) =>
  app.session.waitFor(
    () =>
      app.session.execute<boolean>(
        `return location.pathname === arguments[0] && (arguments[0] !== '/video' || !!document.querySelector('[data-testid="studio-generate"]'));`,
        [path],
      ),
    { what: `the page at ${path}`, timeoutMs: 30_000 },
  );

it(`${tasks} pending video tasks, Video Studio shown and left ${visits} times in a minute`, async () => {
  const video = new VideoService();
  kit = await startKit({ origins: 2, modules: [video] });
  app = await AppDriver.launch({ signedIn: { kit } });
  const gateway = kit.url(app.account!.gatewayPath);
  await app.open('/');
  await useAccountChannel(app, gateway);
  // They stay pending for the whole run.
  video.setScript({ pendingPolls: 10_000 });
  await app.session.evalAsync(
    `const [gateway, count] = args;
     const { config } = window.__velmoraE2E.aiConfigStore.getState();
     const ref = config.videoModel;
     const key = config.channels.find((c) => c.baseUrl === gateway).apiKeys[0];
     const db = await new Promise((ok, fail) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
     for (let i = 0; i < count; i += 1) {
       const res = await window.__velmoraE2E.shellFetch(gateway + '/videos/generations', { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + key }, body: JSON.stringify({ model: 'seedance-2.0', prompt: 'bench ' + i }) });
       const { id } = await res.json();
       const log = { id: 'bench-' + i, createdAt: Date.now() - i, title: 'bench ' + i, prompt: 'bench ' + i, time: '', model: ref,
         config: { model: ref, videoModel: ref, size: '1280x720', vquality: '720', videoSeconds: '6', videoGenerateAudio: 'true', videoWatermark: 'false' },
         references: [], durationMs: 0, size: '1280x720', resolution: '720', seconds: '6', status: 'pending',
         task: { id, provider: 'openai', model: ref, apiBaseUrl: gateway } };
       await new Promise((ok, fail) => { const tx = db.transaction('video_generation_logs', 'readwrite'); tx.objectStore('video_generation_logs').put(log, log.id); tx.oncomplete = ok; tx.onerror = () => fail(tx.error); });
     }
     db.close();`,
    [gateway, tasks],
  );
  const pollsBefore = video.calls.length;
  const started = Date.now();
  const navigate = (path: string) => app!.session.execute(`window.__velmoraE2E.router.navigate(arguments[0]); return true;`, [path]);
  for (let i = 0; i < visits; i += 1) {
    await navigate('/video');
    await showing(app, '/video');
    await new Promise((r) => setTimeout(r, Math.max(0, started + (i + 0.5) * (minuteMs / visits) - Date.now())));
    await navigate('/');
    await showing(app, '/');
    await new Promise((r) => setTimeout(r, Math.max(0, started + (i + 1) * (minuteMs / visits) - Date.now())));
  }
  const elapsed = Date.now() - started;
  const polls = video.calls.slice(pollsBefore).filter((c) => c.endpoint === 'poll');
  const times = new Map<string, number[]>();
  for (const call of polls) {
    const record = kit.requests().find((r) => r.id === call.requestId);
    if (!record || !call.taskId) continue;
    times.set(call.taskId, [...(times.get(call.taskId) ?? []), record.time]);
  }
  const perTask = [...times.values()].map((list) => list.length);
  const gaps = [...times.values()].flatMap((list) => list.slice(1).map((t, i) => t - list[i]!));
  const expected = Math.floor(elapsed / 5000) + 1;
  console.log(`studios-video: ${tasks} pending tasks, ${visits} visits in ${(elapsed / 1000).toFixed(1)} s`);
  console.log(`  polls per task: ${perTask.join(', ')} (one per 5 s would be at most ${expected})`);
  console.log(`  smallest gap between two polls of one task: ${gaps.length ? Math.round(Math.min(...gaps)) : '-'} ms (target ≥ 5000 ms)`);
  console.log(`  tasks polled: ${times.size} of ${tasks}`);
});
