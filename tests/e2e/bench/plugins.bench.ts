// Not a timed test: prints what installed plug-ins cost the canvas's opening, and what one large
// operation list costs the page.
import { createHash } from 'node:crypto';

import { afterAll, beforeAll, it } from 'vitest';

import { AppDriver } from '../app';
import { createProject, node, waitForCanvas } from '../support/canvas';

const rounds = Number(process.env.ROUNDS ?? 5);
const pluginCount = 20;
const padding = 'x'.repeat(100 * 1024);

/** Module text of about 100 KB adding one node type; `slow` waits 5 s at top level, `broken` throws. */
function benchModule(i: number, kind: 'plain' | 'slow' | 'broken') {
  const id = `bench${i}`;
  const top = kind === 'slow' ? 'await new Promise((r) => setTimeout(r, 5000));\n' : kind === 'broken' ? 'throw new Error("broken at import");\n' : '';
  return `${top}const rt = window.EndlessBoardRuntime;
const pad = ${JSON.stringify(padding)};
export default { id: '${id}', name: 'Bench ${i}', version: '1.0.0', css: '.${id} { color: rgb(${i}, 0, 0); }',
  nodes: [{ type: '${id}-card', title: 'Bench', defaultSize: { width: 200, height: 120 }, defaultMetadata: {},
    Content: ({ ctx }) => rt.jsx('div', { className: '${id}', 'data-bench-card': '${id}', children: ctx.node.id + pad.length }) }] };`;
}

// Run before the page's code on every load: records when the first frame in which the wanted
// nodes are drawn (all but the slow plug-in's) has been drawn, then the same for the slow one's.
// A frame callback runs before that frame's style, layout and painting: the nodes are drawn once
// the next frame's callback runs. (Stopping at the callback that first finds them would leave the
// painting of 500 new nodes out of a canvas without plug-ins, and in with them.)
const watcher = `
(() => {
  const want = JSON.parse(localStorage.getItem('bench-expect') || 'null');
  if (!want) return;
  window.__benchFrames = {};
  const found = {};
  const tick = () => {
    const f = window.__benchFrames;
    const now = performance.now();
    if (found.all && f.all === undefined) f.all = now;
    if (found.slow && f.slow === undefined) f.slow = now;
    const drawn = document.querySelectorAll('[data-node-id]').length;
    const cards = new Set([...document.querySelectorAll('[data-bench-card]')].map((e) => e.getAttribute('data-bench-card')));
    const fast = want.cards.filter((c) => c !== want.slow).every((c) => cards.has(c));
    if (drawn >= want.nodes && fast) found.all = true;
    if (want.slow && cards.has(want.slow)) found.slow = true;
    if (f.all === undefined || (want.slow && f.slow === undefined)) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
})();`;

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s[Math.floor((s.length - 1) / 2)] + s[Math.ceil((s.length - 1) / 2)]) / 2 : NaN;
};
const fmt = (n: number) => `${n.toFixed(1)} ms`;

let app: AppDriver;
beforeAll(async () => {
  app = await AppDriver.launch({ signedIn: true, pageScript: watcher });
});
afterAll(() => app?.close());

it('opening a canvas with 20 plug-ins installed and with none', async () => {
  await app.open('/canvas');
  const kinds = Array.from({ length: pluginCount }, (_, i) => (i === 0 ? 'slow' : i === 1 ? 'broken' : 'plain') as 'plain' | 'slow' | 'broken');
  const sources = kinds.map((k, i) => benchModule(i, k));
  const nodes = [
    ...Array.from({ length: 500 }, (_, i) => node({ id: `b${i}`, type: i % 2 ? 'text' : 'image', x: (i % 25) * 360, y: Math.floor(i / 25) * 260, metadata: { content: i % 2 ? `Text ${i}` : '' } })),
    ...kinds.map((_, i) => node({ id: `p${i}`, type: `bench${i}-card`, x: (i % 25) * 360, y: 21 * 260, width: 200, height: 120 })),
  ];
  const project = await createProject(app, { title: 'Plug-in bench', nodes, viewport: { x: 20, y: 20, k: 0.1 } });
  // The records as an install leaves them, prepared once; each round writes one set or the other.
  const plugins = sources.map((source, i) => ({
    id: `bench${i}`,
    name: `Bench ${i}`,
    version: '1.0.0',
    url: `https://127.0.0.1:1/bench${i}.js`,
    source,
    sourceHash: createHash('sha256').update(source, 'utf8').digest('hex'),
    enabled: true,
    installedAt: new Date().toISOString(),
  }));
  const withPlugins = JSON.stringify({ state: { plugins }, version: 0 });
  const none = JSON.stringify({ state: { plugins: [] }, version: 0 });
  const cards = kinds.map((_, i) => `bench${i}`).filter((c) => c !== 'bench1');
  const drawnNodes = nodes.length - 1; // the broken one's node is drawn as missing, still a node

  const writeStore = (text: string, expect: unknown) =>
    app.session.evalAsync(
      `const [text, expect] = args;
       const db = await new Promise((ok, no) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => ok(r.result); r.onerror = () => no(r.error); });
       const tx = db.transaction('app_state', 'readwrite');
       tx.objectStore('app_state').put(text, 'endless-board:plugin_store');
       await new Promise((ok) => { tx.oncomplete = ok; });
       db.close();
       localStorage.setItem('bench-expect', JSON.stringify(expect));`,
      [text, expect],
    );
  const openAndWait = async (slow: boolean) => {
    await app.open(`/canvas/${project}`);
    await waitForCanvas(app, project);
    return app.session.waitFor(
      () =>
        app.session.execute<{ all?: number; slow?: number } | null>(`const f = window.__benchFrames; return f && f.all !== undefined && (!arguments[0] || f.slow !== undefined) ? f : null;`, [slow]),
      { what: 'every node drawn', timeoutMs: 60000 },
    );
  };

  const figures = { none: [] as number[], plugins: [] as number[], slow: [] as number[] };
  for (let r = 0; r < rounds + 1; r += 1) {
    await writeStore(none, { nodes: 500, cards: [] });
    const a = (await openAndWait(false))!;
    await writeStore(withPlugins, { nodes: drawnNodes, cards, slow: 'bench0' });
    const b = (await openAndWait(true))!;
    // The first pair warms the caches up and is not counted.
    if (r === 0) continue;
    figures.none.push(a.all as number);
    figures.plugins.push(b.all as number);
    figures.slow.push(b.slow as number);
  }
  await writeStore(none, null);
  const m = { none: median(figures.none), plugins: median(figures.plugins), slow: median(figures.slow) };
  console.log(`\nCanvas of 500 built-in nodes plus one node per plug-in type, navigation start → frame with every node drawn (median of ${rounds}, alternating):`);
  console.log(`  no plug-ins                         ${fmt(m.none)}   [${figures.none.map((x) => x.toFixed(0)).join(', ')}]`);
  console.log(`  20 plug-ins of ~100 KB (slow aside)  ${fmt(m.plugins)}   [${figures.plugins.map((x) => x.toFixed(0)).join(', ')}]   ratio ${(m.plugins / m.none).toFixed(2)}× (target ≤ 1.2×)`);
  console.log(`  … until the slow one's node draws    ${fmt(m.slow)}   [${figures.slow.map((x) => x.toFixed(0)).join(', ')}]`);
});

it('1,000 operations in one applyOps on 1,000 nodes', async () => {
  await app.open('/canvas');
  const nodes = Array.from({ length: 1000 }, (_, i) => node({ id: `n${i}`, type: 'text', x: (i % 40) * 360, y: Math.floor(i / 40) * 260, metadata: { content: `N${i}` } }));
  const project = await createProject(app, { title: 'Ops bench', nodes, viewport: { x: 0, y: 0, k: 0.2 } });
  await app.open(`/canvas/${project}`);
  await waitForCanvas(app, project);
  const samples: Array<{ call: number; page: number; list: number; listShown: boolean | null; undoSteps: number; views: number; paths: number }> = [];
  for (let r = 0; r < rounds; r += 1) {
    samples.push(
      await app.session.evalAsync<{ call: number; page: number; list: number; listShown: boolean | null; undoSteps: number; views: number; paths: number }>(
        `const { agentBridge } = window.__velmoraE2E.plugins;
         const api = () => window.__velmoraE2E.canvasPage.current;
         const stats = window.__velmoraE2E.canvasRenderStats;
         const listStats = window.__velmoraE2E.sidePanelRowRenders;
         const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         const [round] = args;
         const ops = [];
         for (let i = 0; i < 1000; i += 1) {
           const k = i % 4;
           if (k === 0) ops.push({ type: 'add_node', nodeType: 'text', id: 'r' + round + '-' + i, x: i * 3, y: 9000 });
           else if (k === 1) ops.push({ type: 'update_node', id: 'n' + i, metadata: { prompt: 'p' + round } });
           else if (k === 2) ops.push({ type: 'connect_nodes', fromNodeId: 'n' + i, toNodeId: 'n' + ((i + 7) % 1000) });
           else ops.push({ type: 'select_nodes', ids: ['n' + i, 'n' + (i - 1)] });
         }
         const before = api().nodes.length;
         await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         const pageBefore = stats.pageMs;
         const viewsBefore = stats.nodeViews;
         const pathsBefore = stats.connectionPaths;
         const listBefore = listStats?.listMs ?? 0;
         const t0 = performance.now();
         agentBridge.applyAgentOps(ops);
         const call = performance.now() - t0;
         // The page's render, commit and effects for that change.
         await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         const page = stats.pageMs - pageBefore;
         const views = stats.nodeViews - viewsBefore;
         const paths = stats.connectionPaths - pathsBefore;
         // The side panel's node list renders in the same commit: it counts a row per node (no
         // groups here) once it shows the batch. Waited for anyway, so undo starts from it.
         const listRows = () => Number(document.querySelector('[data-node-list]')?.getAttribute('data-node-list-rows') ?? api().nodes.length);
         const listShown = document.querySelector('[data-node-list]') ? listRows() === api().nodes.length : null;
         for (let f = 0; f < 120 && listRows() !== api().nodes.length; f += 1) await frame();
         const list = (listStats?.listMs ?? 0) - listBefore;
         // One step of the page's history takes the whole batch back.
         api().undo();
         await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
         const undoSteps = api().nodes.length === before ? 1 : 0;
         return { call, page, list, listShown, undoSteps, views, paths };`,
        [r],
      ),
    );
  }
  const call = median(samples.map((s) => s.call));
  const page = median(samples.map((s) => s.page));
  console.log(`\n1,000 operations in one applyOps on 1,000 nodes (median of ${rounds}):`);
  console.log(`  the call ${fmt(call)}, the page's render, commit and effects ${fmt(page)}, together ${fmt(call + page)} (target ≤ 100 ms)`);
  console.log(
    `  of which the side panel's node list's own render (open, rows in view only) ${fmt(median(samples.map((s) => s.list)))}; it showed the batch in that commit: ${samples.map((s) => (s.listShown === null ? 'not open' : s.listShown ? 'yes' : 'no')).join(', ')}`,
  );
  console.log(`  node views rendered ${median(samples.map((s) => s.views))}, connection paths ${median(samples.map((s) => s.paths))} (medians)`);
  console.log(`  one undo step takes the batch back: ${samples.every((s) => s.undoSteps === 1) ? 'yes' : 'no'} [${samples.map((s) => s.undoSteps).join(', ')}]`);
});
