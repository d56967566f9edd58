// Not a timed test: prints the Prompt Library's figures with a 10,000-prompt collection, and
// My Assets' first page with 2,000 assets against an empty profile.
import { afterAll, it } from 'vitest';

import { startKit, type Kit } from '../../server-kit';
import { AppDriver } from '../app';
import { statusMib, webProcessOf } from '../support/processes';
import { onlyPromptSource, serveCovers } from '../support/promptLibrary';
import { spanProbe } from './typing';

const rounds = Number(process.env.ROUNDS ?? 5);
const filler = 'quiet harbour, long shadows, soft grain, pale sky, wet stones, a red boat, gulls overhead, ';

function collection(covers: string) {
  const moods = ['harbour', 'forest', 'desert', 'city', 'orchard', 'glacier', 'market', 'studio'];
  return Array.from({ length: 10_000 }, (_, n) => ({
    id: `b-${n}`,
    title: `Bench ${moods[n % moods.length]} ${n}`,
    prompt: `Prompt ${n}: ${filler.repeat(3)}`.slice(0, 330),
    coverUrl: `${covers}/${n % 4}.png`,
    tags: [moods[n % moods.length], `set${n % 13}`],
  }));
}

// Per key stroke: the input's handlers with the render they start, the frame callbacks after it.
const typing = `
const [steps] = args;
const probe = window.__benchProbe;
const mark = (r) => Object.assign((ts) => r(ts), { __bench: true });
const frame = () => new Promise((r) => requestAnimationFrame(mark(r)));
const nextTask = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
const el = document.querySelector('[data-prompt-search] input, input[data-prompt-search]');
el.focus();
await frame();
const script = [], handled = [], frames = [], layouts = [];
for (let i = 0; i < steps; i += 1) {
  probe.script = 0; probe.layout = 0;
  const t0 = performance.now();
  document.execCommand('insertText', false, 'harbour 12'[i % 10]);
  await Promise.resolve();
  const handlers = performance.now() - t0;
  await frame();
  await nextTask();
  script.push(handlers + probe.script);
  handled.push(handlers); frames.push(probe.script); layouts.push(probe.layout);
}
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
return { mean: mean(script), p95: p95(script), typed: el.value, handlers: mean(handled), handlersP95: p95(handled), frames: mean(frames), layout: mean(layouts) };
`;

// Main-thread time taken while something happens: the gaps of a message loop, less its own turns.
const busyWhile = `
const [trigger, doneCheck] = args;
const gaps = [];
let last = performance.now(), running = true;
const c = new MessageChannel();
c.port1.onmessage = () => { const now = performance.now(); gaps.push(now - last); last = now; if (running) c.port2.postMessage(0); };
c.port2.postMessage(0);
const t0 = performance.now();
new Function(trigger)();
while (!new Function(doneCheck)()) await new Promise((r) => setTimeout(r, 0));
running = false;
const elapsed = performance.now() - t0;
return { busy: gaps.filter((g) => g > 4).reduce((a, b) => a + b, 0), longest: Math.max(0, ...gaps), elapsed };
`;

// Scrolls the library to the bottom on every frame until the end text shows, or for at most
// the given time; says whether the end showed and how many items are loaded.
const scrollToEnd = `
const [forMs] = args;
const s = document.querySelector('[data-testid="prompt-library"]');
const ended = () => ['已经到底了', "You've reached the end"].includes(document.querySelector('[data-prompt-footer]')?.textContent ?? '');
const stop = performance.now() + forMs;
while (!ended() && performance.now() < stop) {
  s.scrollTop = s.scrollHeight;
  await new Promise((r) => requestAnimationFrame(Object.assign(() => r(), { __bench: true })));
}
return { ended: ended(), loaded: Number(document.querySelector('[data-prompt-loaded]')?.dataset.promptLoaded ?? 0) };
`;

// PART=prompts or PART=assets runs one half.
const part = process.env.PART ?? '';
let kit: Kit | undefined;
const kitOnce = async () => (kit ??= await startKit({ proxy: false, plainHttp: true }));
const apps: AppDriver[] = [];
const kits: Kit[] = [];
afterAll(async () => {
  for (const app of apps) await app.close();
  await kit?.close();
  for (const k of kits) await k.close();
});

it.skipIf(part === 'assets')('Prompt Library with 10,000 prompts', async () => {
  const kit = await kitOnce();
  const covers = serveCovers(kit, 64, 48);
  kit.route({ path: '/bench/list.json', answer: { json: collection(covers) } });
  const app = await AppDriver.launch({ signedIn: { kit } });
  apps.push(app);
  await app.session.setTimeouts({ script: 300_000 });
  await onlyPromptSource(app, { id: 'bench', name: 'Bench', url: kit.url('/bench/list.json') });
  await app.open('/prompts');
  const wait = (what: string, script: string, timeoutMs = 60_000) =>
    app.session.waitFor(async () => (await app.session.execute<boolean>(script)) || undefined, { what, timeoutMs });
  await wait('the first page', `return !!document.querySelector('[data-prompt-total="10000"]') && document.querySelectorAll('[data-prompt-card]').length > 0;`);
  await app.session.execute(spanProbe);
  const webPid = webProcessOf(app.hostPid());
  const firstCards = await app.session.execute<number>(`return document.querySelectorAll('[data-prompt-card]').length;`);
  const firstRss = statusMib(webPid, 'VmRSS');

  console.log(`Prompt Library, one collection of 10,000 prompts: ${firstCards} cards mounted and ${firstRss.toFixed(0)} MiB web process RSS after the first page`);
  const keys = await app.session.evalAsync<{ mean: number; p95: number; typed: string; handlers: number; handlersP95: number; frames: number; layout: number }>(typing, [30]);
  console.log(`  key stroke script (30): mean ${keys.mean.toFixed(2)} ms, p95 ${keys.p95.toFixed(2)} ms (target p95 <= 16)`);
  const field = `document.querySelector('input[data-prompt-search]')`;
  const clearField = async () => {
    await app.session.execute(`const i = ${field}; i.focus(); i.select(); document.execCommand('delete');`);
    await wait('the whole list again', `return !!document.querySelector('[data-prompt-total="10000"]') && !!document.querySelector('[data-prompt-loaded]');`);
  };
  await clearField();
  // The settled search: one input of a whole word, to its new total on screen (the pause included).
  const settled = await app.session.evalAsync<{ busy: number; longest: number; elapsed: number }>(busyWhile, [
    `const i = ${field}; i.focus(); document.execCommand('insertText', false, 'orchard 12');`,
    `return document.querySelector('[data-prompt-total]')?.dataset.promptTotal !== '10000';`,
  ]);
  await clearField();
  // A next page: from the scroll that brings the end in reach to its items in the list.
  const nextPage = await app.session.evalAsync<{ busy: number; longest: number; elapsed: number }>(busyWhile, [
    `const s = document.querySelector('[data-testid="prompt-library"]'); window.__loaded = Number(document.querySelector('[data-prompt-loaded]').dataset.promptLoaded); s.scrollTop = s.scrollHeight;`,
    `return Number(document.querySelector('[data-prompt-loaded]')?.dataset.promptLoaded) > window.__loaded;`,
  ]);

  console.log(`  settled search: busy ${settled.busy.toFixed(1)} ms (longest ${settled.longest.toFixed(1)} ms); next page: busy ${nextPage.busy.toFixed(1)} ms (longest ${nextPage.longest.toFixed(1)} ms)`);
  // Scrolled from inside the page, a frame at a time: a driver round trip per page would time
  // the driver. Each call runs for at most 15 s, well inside the driver's script limit; the
  // memory on the way is printed with the items loaded.
  const t0 = Date.now();
  const onTheWay: string[] = [];
  for (;;) {
    const step = await app.session.evalAsync<{ ended: boolean; loaded: number }>(scrollToEnd, [15_000]);
    onTheWay.push(`${step.loaded}: ${statusMib(webPid, 'VmRSS').toFixed(0)}`);
    if (step.ended) break;
    if (Date.now() - t0 > 1_200_000) throw new Error('the end of the list did not show within 20 minutes');
  }
  const toEnd = Date.now() - t0;
  const endCards = await app.session.execute<number>(`return document.querySelectorAll('[data-prompt-card]').length;`);
  const endRss = statusMib(webPid, 'VmRSS');
  // Whether the rise is held or only not yet given back: the same figure after a quiet spell.
  await new Promise((r) => setTimeout(r, 20_000));
  const restedRss = statusMib(webPid, 'VmRSS');
  const invalidation = await app.session.evalAsync<number>(`const t = performance.now(); await window.__velmoraE2E.promptSources.invalidate(); return performance.now() - t;`);

  console.log(
    [
      'Prompt Library, one collection of 10,000 prompts (about 330 characters each):',
      `  key stroke script (30, "${keys.typed}"): mean ${keys.mean.toFixed(2)} ms, p95 ${keys.p95.toFixed(2)} ms (target p95 <= 16); of it the edit with its input handlers and render: mean ${keys.handlers.toFixed(2)} ms, p95 ${keys.handlersP95.toFixed(2)} ms; frame callbacks: mean ${keys.frames.toFixed(2)} ms; forced style and layout after them (not counted): mean ${keys.layout.toFixed(2)} ms`,
      `  settled search: main thread busy ${settled.busy.toFixed(1)} ms, longest task ${settled.longest.toFixed(1)} ms, ${settled.elapsed.toFixed(0)} ms until the new total showed (the 300 ms pause included)`,
      `  next page: main thread busy ${nextPage.busy.toFixed(1)} ms, longest task ${nextPage.longest.toFixed(1)} ms, ${nextPage.elapsed.toFixed(0)} ms until the list grew`,
      `  cards mounted: ${firstCards} after the first page, ${endCards} at the end (target <= ${2 * firstCards})`,
      `  web process RSS: ${firstRss.toFixed(0)} MiB after the first page, ${endRss.toFixed(0)} MiB at the end (${(endRss / firstRss).toFixed(2)}x; target <= 1.25x), ${restedRss.toFixed(0)} MiB 20 s later`,
      `  RSS on the way (items loaded: MiB): ${onTheWay.join(', ')}`,
      `  scrolling to the end: ${(toEnd / 1000).toFixed(1)} s; an invalidation afterwards: ${invalidation.toFixed(0)} ms`,
    ].join('\n'),
  );
}, 1_800_000);

// 2,000 assets: 1,000 images with stored blobs, 100 videos with stored blobs, 900 texts. Made a
// slice at a time (each call well inside the driver's script limit), kept on the window until
// the last slice hands them all to the store.
const assetCount = 2000;
const fillSlice = 100;
const fillAssets = `
const [from, to] = args;
const m = window.__velmoraE2E.media;
const store = m.AssetStore;
while (!store.getState().hydrated) await new Promise((r) => setTimeout(r, 20));
const c = document.createElement('canvas'); c.width = 64; c.height = 48;
const g = c.getContext('2d');
const assets = (window.__benchAssets ??= []);
const now = new Date().toISOString();
for (let i = from; i < to; i += 1) {
  const base = { id: 'bench' + String(i).padStart(16, '0'), title: 'Asset ' + i, tags: ['t' + (i % 7)], source: 'Bench', createdAt: now, updatedAt: now };
  if (i % 2 === 0) {
    g.fillStyle = 'hsl(' + (i % 360) + ',60%,50%)'; g.fillRect(0, 0, 64, 48);
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    const key = 'image:bench' + i;
    const url = await m.ImageStore.setImageBlob(key, blob);
    assets.push({ ...base, kind: 'image', coverUrl: url, data: { dataUrl: url, storageKey: key, width: 64, height: 48, bytes: blob.size, mimeType: 'image/png' } });
  } else if (i % 20 === 1) {
    const key = 'video:bench' + i;
    const url = await m.MediaStore.setMediaBlob(key, new Blob([new Uint8Array(4096).fill(i % 250)], { type: 'video/mp4' }));
    assets.push({ ...base, kind: 'video', coverUrl: '', data: { url, storageKey: key, width: 64, height: 48, bytes: 4096, mimeType: 'video/mp4' } });
  } else {
    assets.push({ ...base, kind: 'text', coverUrl: '', data: { content: 'Text asset ' + i + ' with a line of words to search in.' } });
  }
}
return assets.length;
`;

const storeAssets = `
const [count] = args;
const store = window.__velmoraE2E.media.AssetStore;
store.getState().replaceAssets(window.__benchAssets);
delete window.__benchAssets;
// The store writes at once; read the database back to know the write landed.
const stored = () => new Promise((resolve) => {
  const open = indexedDB.open('endless-board');
  open.onsuccess = () => {
    const get = open.result.transaction('app_state').objectStore('app_state').get('endless-board:asset_store');
    get.onsuccess = () => { open.result.close(); resolve(get.result); };
    get.onerror = () => { open.result.close(); resolve(null); };
  };
  open.onerror = () => resolve(null);
});
for (;;) {
  const text = await stored();
  if (typeof text === 'string' && JSON.parse(text).state.assets.length === count) break;
  await new Promise((r) => setTimeout(r, 50));
}
return store.getState().assets.length;
`;

// Run before the page's code on every load: when the store reported hydrated, the page first
// showed its grid or empty text, and the last card's medium was linked (checked each frame).
const phaseWatch = `
const phases = (window.__assetsPhases = {});
const watch = () => {
  const now = performance.now();
  const store = window.__velmoraE2E && window.__velmoraE2E.media && window.__velmoraE2E.media.AssetStore;
  if (phases.hydrated === undefined && store && store.getState().hydrated) phases.hydrated = now;
  if (phases.shown === undefined && document.querySelector('[data-assets-grid], [data-assets-empty]')) phases.shown = now;
  if (phases.linked === undefined && phases.shown !== undefined && !document.querySelector('[data-asset-cover-linking]')) phases.linked = now;
  if (!performance.getEntriesByName('assets-first-page').length) requestAnimationFrame(watch);
};
requestAnimationFrame(watch);
`;

// The mark's time, or after two minutes what the page shows instead.
const firstPageAt = `
const mark = () => performance.getEntriesByName('assets-first-page')[0];
const stop = performance.now() + 120_000;
while (!mark() && performance.now() < stop) await new Promise((r) => setTimeout(r, 10));
if (mark()) return { mark: mark().startTime, ...window.__assetsPhases };
const store = window.__velmoraE2E.media.AssetStore;
const imgs = [...document.querySelectorAll('[data-asset-card] img')];
throw new Error('no first-page mark: ' + JSON.stringify({
  hydrated: store.getState().hydrated,
  cards: document.querySelectorAll('[data-asset-card]').length,
  linking: document.querySelectorAll('[data-asset-cover-linking]').length,
  covers: imgs.map((i) => [i.complete, i.naturalWidth, i.src.slice(0, 30)]),
  empty: !!document.querySelector('[data-assets-empty]'),
  path: location.pathname,
  page: !!document.querySelector('[data-testid="assets-page"]'),
  text: document.body.innerText.slice(0, 300),
}));
`;

it.skipIf(part === 'prompts')('My Assets: first page with 2,000 assets against an empty profile', async () => {
  // A kit each: an account installed on a kit takes its paths over from the one before, and the
  // other profile's session would not restore after its first navigation.
  const emptyKit = await startKit({ proxy: false, plainHttp: false });
  const fullKit = await startKit({ proxy: false, plainHttp: false });
  kits.push(emptyKit, fullKit);
  const empty = await AppDriver.launch({ signedIn: { kit: emptyKit }, pageScript: phaseWatch });
  const full = await AppDriver.launch({ signedIn: { kit: fullKit }, pageScript: phaseWatch });
  apps.push(empty, full);
  for (const app of [empty, full]) await app.session.setTimeouts({ script: 300_000 });
  for (let at = 0; at < assetCount; at += fillSlice) await full.session.evalAsync<number>(fillAssets, [at, Math.min(assetCount, at + fillSlice)]);
  const count = await full.session.evalAsync<number>(storeAssets, [assetCount]);
  type Phases = { mark: number; hydrated: number; shown: number; linked: number };
  const times: Record<'empty' | 'full', number[]> = { empty: [], full: [] };
  const phases: Record<'empty' | 'full', Phases[]> = { empty: [], full: [] };
  for (let r = 0; r < rounds; r += 1) {
    for (const [name, app] of [['empty', empty], ['full', full]] as const) {
      await app.open('/assets');
      const seen = await app.session.evalAsync<Phases>(firstPageAt).catch((e: Error) => Promise.reject(new Error(`${name}, round ${r + 1}: ${e.message}`)));
      times[name].push(seen.mark);
      phases[name].push(seen);
    }
  }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const e = median(times.empty);
  const f = median(times.full);
  console.log(
    [
      `My Assets, navigation start to the first page on screen (${rounds} alternated rounds; ${count} assets):`,
      `  empty profile: ${times.empty.map((x) => x.toFixed(0)).join(', ')} ms, median ${e.toFixed(0)}`,
      `  2,000 assets:  ${times.full.map((x) => x.toFixed(0)).join(', ')} ms, median ${f.toFixed(0)}`,
      `  ratio ${(f / e).toFixed(2)} (target <= 1.5)`,
      ...(['empty', 'full'] as const).map((name) => {
        const at = (key: keyof Phases) => {
          const seen = phases[name].map((p) => p[key]).filter((x) => typeof x === 'number');
          return seen.length > 0 ? `${median(seen).toFixed(0)} (${seen.length})` : 'not seen';
        };
        return `  ${name === 'empty' ? 'empty profile' : '2,000 assets '}, medians from navigation start: hydrated ${at('hydrated')} ms, grid or empty text shown ${at('shown')} ms, first page linked ${at('linked')} ms, mark ${at('mark')} ms`;
      }),
    ].join('\n'),
  );
}, 900_000);
