// Node plug-ins in the real window: installed from an address after the user confirms it, drawn,
// kept across a restart, switched off and on, refused when their stored text was edited, and
// updated from the registry. Modules and the registry come from the kit's plain-http listener.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { AppDriver } from './app';
import { createProject, node, openCanvas, pageState, waitForCanvas, withoutSidePanel } from './support/canvas';

const cors = { 'access-control-allow-origin': '*', 'content-type': 'text/javascript' };

/** The good plug-in: a counter card with css, storage, a toolbar item and an op that adds and connects. */
function goodModule(version: string) {
  return `
const rt = window.EndlessBoardRuntime;
const { React, jsx } = rt;
function Card({ ctx }) {
  const [stored, setStored] = React.useState('none');
  React.useEffect(() => { ctx.storage.get('clicks').then((v) => setStored(v === null ? 'none' : String(v))); }, [ctx.node.metadata.count]);
  const count = ctx.node.metadata.count ?? 0;
  return jsx('div', { className: 'good-card', 'data-good-card': ctx.node.id, children: [
    jsx('span', { 'data-good-version': '', children: 'v${version}' }, 'v'),
    jsx('span', { 'data-good-count': '', children: String(count) }, 'c'),
    jsx('span', { 'data-good-stored': '', children: stored }, 's'),
    jsx('button', { 'data-good-add': '', onClick: () => { ctx.updateMetadata({ count: count + 1 }); ctx.storage.set('clicks', count + 1).then(() => setStored(String(count + 1))); }, children: '+1' }, 'b'),
  ] });
}
export default {
  id: 'good',
  name: 'Good cards',
  version: '${version}',
  description: 'A counter card',
  css: '.good-card { display: flex; flex-direction: column; gap: 6px; align-items: center; justify-content: center; height: 100%; background: rgb(12, 90, 60); color: rgb(240, 250, 245); font: 600 16px sans-serif; }',
  nodes: [{
    type: 'good-card',
    title: 'Good card',
    defaultSize: { width: 260, height: 160 },
    defaultMetadata: { count: 0 },
    Content: Card,
    toolbar: (ctx) => [{ id: 'grow', title: 'Add two and connect', label: 'Grow', icon: '+', onClick: () => {
      const result = ctx.applyOps([
        { type: 'add_node', nodeType: 'text', id: 'grown-1', x: ctx.node.position.x + 320, y: ctx.node.position.y },
        { type: 'add_node', nodeType: 'good-card', id: 'grown-2', x: ctx.node.position.x + 320, y: ctx.node.position.y + 280 },
        { type: 'connect_nodes', fromNodeId: ctx.node.id, toNodeId: 'grown-1' },
        { type: 'connect_nodes', fromNodeId: 'grown-1', toNodeId: 'grown-2' },
      ]);
      window.__goodResult = result.nodes.length;
    } }],
  }],
};`;
}

describe('node plug-ins', () => {
  let kit: Kit;
  let app: AppDriver;
  let home: string;
  let project: string;
  let moduleUrl: string;
  let registry: { plugins: unknown[] };

  const launch = async () => {
    app = await AppDriver.launch({ home, signedIn: { kit }, runtimeConfig: { PLUGIN_REGISTRY_URL: `${kit.plainHttp}/registry.json` } });
    home = app.home;
  };
  const click = async (css: string) => app.session.click(await app.session.findElement(css));
  const exists = (css: string) => app.session.execute<boolean>('return !!document.querySelector(arguments[0])', [css]);
  const waitFor = (css: string, what = css, timeoutMs?: number) => app.session.waitFor(() => exists(css), { what, timeoutMs });
  const waitGone = (css: string, what = css) => app.session.waitFor(async () => !(await exists(css)), { what });
  const moduleRequests = () => kit.requests({ prefix: '/plugins/good.js' }).length;
  // Dialogs zoom in and out: a press during that lands where the element is not yet.
  const settled = () =>
    app.session.waitFor(() => app.session.execute<boolean>(`return !document.querySelector('.ant-zoom-appear, .ant-zoom-enter, .ant-zoom-leave, .ant-fade-appear, .ant-fade-enter, .ant-fade-leave')`), {
      what: 'dialog animations to end',
    });
  const openManager = async () => {
    await click('[data-canvas-top-bar-right] button[aria-label="节点插件"]');
    await waitFor('[data-plugin-manager]', 'the plug-in manager');
    await settled();
  };
  const openTab = async (tab: string) => {
    // A confirmation closing, or a tooltip left by the last press, must not take the press.
    await settled();
    await app.session.execute(`document.querySelectorAll('.ant-tooltip').forEach((t) => t.classList.add('ant-tooltip-hidden'))`);
    await click(`[data-plugin-tab="${tab}"]`);
    await waitFor(`.ant-tabs-tab-active [data-plugin-tab="${tab}"]`, `the ${tab} tab`);
    await settled();
  };
  const closeManager = async () => {
    await app.session.execute(`document.querySelector('.ant-modal-wrap .ant-modal-close')?.click()`);
    await waitGone('.ant-modal-wrap:not([style*="display: none"]) [data-plugin-manager]', 'the manager to close');
  };
  const confirmShown = async () => {
    await waitFor('[data-plugin-confirm-address]', 'the confirmation');
    await settled();
    return app.text('[data-plugin-confirm-address]');
  };
  const storedRecord = () =>
    app.session.evalAsync<{ version: string; source: string } | null>(
      `const db = await new Promise((ok, no) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => ok(r.result); r.onerror = () => no(r.error); });
       const text = await new Promise((ok) => { const r = db.transaction('app_state').objectStore('app_state').get('endless-board:plugin_store'); r.onsuccess = () => ok(r.result); });
       db.close();
       const rec = text ? JSON.parse(text).state.plugins.find((p) => p.id === 'good') : null;
       return rec ? { version: rec.version, source: rec.source } : null;`,
    );

  beforeAll(async () => {
    kit = await startKit({ proxy: false });
    moduleUrl = `${kit.plainHttp}/plugins/good.js`;
    kit.route({ prefix: '/plugins/good.js', answer: { body: goodModule('1.0.0'), headers: cors } });
    registry = { plugins: [] };
    kit.route({ path: '/registry.json', handler: () => ({ json: registry, headers: { 'access-control-allow-origin': '*' } }) });
    await launch();
    await app.open('/canvas');
    await withoutSidePanel(app);
    project = await createProject(app, { title: 'Plug-ins', nodes: [node({ id: 'plain', type: 'text', x: 40, y: 300, metadata: { content: 'built-in' } })] });
    await openCanvas(app, project);
  });

  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('confirms the exact address; Cancel fetches nothing; Install draws the node type with its style', async () => {
    await openManager();
    // The empty registry was asked for once on opening.
    await app.session.waitFor(async () => kit.requests({ path: '/registry.json' }).length === 1, { what: 'one registry request' });
    await waitFor('[data-plugin-empty]', 'the empty official list');
    await app.screenshot('plugins-official-empty');
    await openTab('thirdParty');
    await app.session.sendKeys(await app.session.findElement('[data-plugin-address] input, input[data-plugin-address]'), moduleUrl);
    await click('[data-plugin-address-install]');
    expect(await confirmShown()).toBe(moduleUrl);
    await app.screenshot('plugins-confirm');
    await click('[data-plugin-confirm-cancel]');
    await waitGone('[data-plugin-confirm-address]', 'the confirmation to close');
    expect(moduleRequests()).toBe(0);
    expect(await pageState<string[]>(app, 'api.nodes.map((n) => n.type)')).toEqual(['text']);

    await click('[data-plugin-address-install]');
    await confirmShown();
    await click('[data-plugin-confirm-ok]');
    await waitFor('[data-plugin-row="good"]', 'the installed row');
    expect(moduleRequests()).toBe(1);
    // The field is emptied after a successful install.
    expect(await app.session.execute<string>(`return (document.querySelector('input[data-plugin-address]') ?? document.querySelector('[data-plugin-address] input')).value`)).toBe('');
    expect(await exists('#canvas-plugin-style-good[data-canvas-plugin-style="true"]')).toBe(true);
    await app.screenshot('plugins-third-party');
    await closeManager();

    await app.session.execute(`window.__velmoraE2E.canvasPage.current.addNodeAt('good-card', { x: 420, y: 160 })`);
    await waitFor('[data-good-card]', 'the plug-in node');
    const colour = await app.session.execute<string>(`return getComputedStyle(document.querySelector('[data-good-card]')).backgroundColor`);
    expect(colour).toBe('rgb(12, 90, 60)');
  });

  it('keeps its data, runs its toolbar op and keeps the canvas rules', async () => {
    await click('[data-good-card] [data-good-add]');
    await app.session.waitFor(async () => (await app.text('[data-good-card] [data-good-stored]')) === '1', { what: 'the stored click' });
    expect(await app.text('[data-good-card] [data-good-count]')).toBe('1');
    const id = await pageState<string>(app, `api.nodes.find((n) => n.type === 'good-card').id`);
    await app.session.execute(`window.__velmoraE2E.canvasPage.current.setSelectedNodeIds(new Set([arguments[0]]))`, [id]);
    await waitFor(`[data-node-toolbar="${id}"] [data-tool-id="plugin-good-grow"]`, 'the plug-in toolbar item');
    await app.screenshot('plugins-node-toolbar');
    await click(`[data-node-toolbar="${id}"] [data-tool-id="plugin-good-grow"]`);
    await app.session.waitFor(() => pageState<number>(app, 'api.connections.length').then((n) => n === 2), { what: 'the op to connect the new nodes' });
    expect(await pageState<string[]>(app, 'api.nodes.map((n) => n.id).slice(-2)')).toEqual(['grown-1', 'grown-2']);
    expect(await app.session.execute<number>('return window.__goodResult')).toBe(4);
    await waitFor('[data-node-id="grown-2"] [data-good-card]', 'the added plug-in node');
    await app.screenshot('plugins-nodes');
  });

  it('disabling removes its style and type; enabling restores both', async () => {
    await openManager();
    await openTab('thirdParty');
    await click('[data-plugin-switch="good"]');
    await waitGone('#canvas-plugin-style-good', 'the style to go');
    await waitFor('[data-node-id="grown-2"] [data-missing-plugin]', 'the node drawn as missing');
    await click('[data-plugin-switch="good"]');
    await waitFor('#canvas-plugin-style-good', 'the style back');
    await waitFor('[data-node-id="grown-2"] [data-good-card]', 'the node drawn again');
    await closeManager();
  });

  // Two restarts, each a new start-up of the app and its plug-ins: longer than the usual case.
  it('survives a restart with its data; an edited stored source does not run until updated, confirmed', async () => {
    await app.session.waitFor(async () => (await storedRecord())?.version === '1.0.0', { what: 'the record written' });
    // The project's nodes reach IndexedDB before the window closes.
    await app.session.evalAsync(`const s = window.__velmoraE2E.canvasStoreStorage; if (s) await s.flush();`);
    await app.close();
    await launch();
    await openCanvas(app, project);
    // Plug-ins start after the page's own secret reads have settled, which a busy machine stretches.
    await waitFor('[data-good-card]', 'the plug-in node after a restart', 45_000);
    await app.session.waitFor(async () => (await app.text('[data-node-id] [data-good-card] [data-good-stored]')).length > 0, { what: 'stored value' });
    expect(await app.session.execute<string[]>(`return [...document.querySelectorAll('[data-good-count]')].map((e) => e.textContent)`)).toContain('1');

    // Edit the stored text in IndexedDB, with no localStorage copy shadowing it.
    await app.session.evalAsync(
      `const db = await new Promise((ok) => { const r = indexedDB.open('endless-board'); r.onsuccess = () => ok(r.result); });
       const tx = db.transaction('app_state', 'readwrite'); const store = tx.objectStore('app_state');
       const text = await new Promise((ok) => { const r = store.get('endless-board:plugin_store'); r.onsuccess = () => ok(r.result); });
       const value = JSON.parse(text);
       value.state.plugins[0].source = value.state.plugins[0].source.replace('rgb(12, 90, 60)', 'rgb(200, 0, 0)');
       store.put(JSON.stringify(value), 'endless-board:plugin_store');
       await new Promise((ok) => { tx.oncomplete = ok; });
       db.close();
       return localStorage.getItem('endless-board:plugin_store');`,
    );
    await app.close();
    await launch();
    await openCanvas(app, project);
    // Start-up has settled (every enabled record tried) before the node is looked at.
    await app.session.evalAsync(`await window.__velmoraE2E.plugins.startPlugins();`);
    await waitFor('[data-node-id="grown-2"] [data-missing-plugin]', 'the edited plug-in not run');
    expect(await exists('#canvas-plugin-style-good')).toBe(false);

    const before = moduleRequests();
    await openManager();
    await openTab('thirdParty');
    await click('[data-plugin-update="good"]');
    expect(await confirmShown()).toBe(moduleUrl);
    await click('[data-plugin-confirm-ok]');
    await waitFor('[data-node-id="grown-2"] [data-good-card]', 'the updated plug-in drawn');
    expect(moduleRequests()).toBe(before + 1);
    expect(await app.session.execute<string>(`return getComputedStyle(document.querySelector('[data-good-card]')).backgroundColor`)).toBe('rgb(12, 90, 60)');
    await closeManager();
  }, 240_000);

  it('the registry offers a newer version: green dot, both versions, a highlighted update', async () => {
    registry.plugins = [{ id: 'good', name: 'Good cards', version: '1.1.0', description: 'A counter card', icon: '🃏', url: moduleUrl }, { name: 'no id', url: moduleUrl }];
    kit.route({ prefix: '/plugins/good.js', answer: { body: goodModule('1.1.0'), headers: cors } });
    await openManager();
    // The dialog keeps the tab it was left on.
    await openTab('official');
    await click('[data-plugin-refresh]');
    await waitFor('[data-plugin-row="good"] [data-plugin-new-version]', 'the green dot');
    expect(await app.text('[data-plugin-row="good"] [data-plugin-version]')).toBe('v1.0.0 → 1.1.0');
    expect(await exists('[data-plugin-update="good"][data-highlighted]')).toBe(true);
    await app.screenshot('plugins-official-update');
    await click('[data-plugin-update="good"]');
    expect(await confirmShown()).toBe(moduleUrl);
    await click('[data-plugin-confirm-ok]');
    await waitGone('[data-plugin-row="good"] [data-plugin-new-version]', 'the dot to go');
    expect(await app.text('[data-plugin-row="good"] [data-plugin-version]')).toBe('v1.1.0');
    await app.session.waitFor(async () => (await app.text('[data-node-id="grown-2"] [data-good-version]')) === 'v1.1.0', { what: 'the new version drawn' });
    // A record found by local discovery brings the local tab, with the switch alone.
    await app.session.execute(
      `window.__velmoraE2E.plugins.usePluginStore.getState().upsert({ id: 'nearby', name: 'Nearby tools', version: '0.3.0', url: 'velmora://localhost/plugins/nearby.js', source: '', sourceHash: '', enabled: false, local: true })`,
    );
    await openTab('local');
    await waitFor('[data-plugin-row="nearby"] [data-plugin-switch="nearby"]', 'the local row');
    expect(await exists('[data-plugin-row="nearby"] [data-plugin-update]')).toBe(false);
    expect(await app.session.execute<string>(`return document.querySelector('[data-plugin-row="nearby"]').textContent`)).toContain('velmora://localhost/plugins/nearby.js');
    await app.screenshot('plugins-local');
    await app.session.execute(`window.__velmoraE2E.plugins.usePluginStore.getState().remove('nearby')`);
    await waitGone('[data-plugin-tab="local"]', 'the local tab to go');
    await closeManager();
    await waitForCanvas(app, project);
  });
});
