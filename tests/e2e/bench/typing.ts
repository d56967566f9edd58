// Page scripts shared by the benchmarks that time typing in the real window.

// Wraps the page's frame callbacks: times each one and the style and layout it leaves, and
// forces and times the layout left by the render task it queued (a message posted before a
// callback runs before React's task; one posted from that message's handler runs after it).
export const spanProbe = `
if (!window.__benchProbe) {
  const probe = (window.__benchProbe = { script: 0, layout: 0 });
  const forceLayout = () => { const t = performance.now(); void document.documentElement.getBoundingClientRect(); return performance.now() - t; };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((ts) => {
    if (cb.__bench) return cb(ts);
    const c = new MessageChannel();
    c.port1.onmessage = () => {
      const c2 = new MessageChannel();
      c2.port1.onmessage = () => { probe.layout += forceLayout(); };
      c2.port2.postMessage(0);
    };
    c.port2.postMessage(0);
    const t0 = performance.now();
    cb(ts);
    probe.script += performance.now() - t0;
    probe.layout += forceLayout();
  });
}
`;

// Types one character a step into the focused editor (the input events a key makes) and times
// the handlers with the renders they start at once, the frame callbacks and the page's render,
// commit and effects it causes, and counts the node views and page renders.
export const typingScript = `
const [css, steps, statsHook = 'canvasRenderStats'] = args;
// The page's render counters: { pages, pageMs, nodeViews } under the given hook.
const stats = window.__velmoraE2E[statsHook];
const probe = window.__benchProbe;
const mark = (r) => Object.assign((ts) => r(ts), { __bench: true });
const frame = () => new Promise((r) => requestAnimationFrame(mark(r)));
const nextTask = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
const el = document.querySelector(css);
el.focus();
const sel = getSelection();
if (el.isContentEditable) { sel.selectAllChildren(el); sel.collapseToEnd(); }
await frame();
const script = [], renders = [], pages = [], handled = [], edits = [];
const pageRendersBefore = stats.pages;
for (let i = 0; i < steps; i += 1) {
  probe.script = 0; probe.layout = 0;
  const viewsBefore = stats.nodeViews;
  const pageBefore = stats.pageMs;
  const t0 = performance.now();
  document.execCommand('insertText', false, 'abcdefghij '[i % 11]);
  edits.push(performance.now() - t0);
  // The views that show the text render in a microtask queued by the input: it runs first.
  await Promise.resolve();
  const handlers = performance.now() - t0;
  await frame();
  await frame();
  await nextTask();
  script.push(handlers + probe.script + stats.pageMs - pageBefore);
  pages.push(stats.pageMs - pageBefore);
  handled.push(handlers);
  renders.push(stats.nodeViews - viewsBefore);
}
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
return { pageRenders: (stats.pages - pageRendersBefore) / steps, script: mean(script), scriptP95: p95(script), page: mean(pages), handlers: mean(handled), edit: mean(edits), renders: mean(renders), rendersMax: Math.max(...renders), typed: el.isContentEditable ? el.textContent.length : el.value.length };
`;

