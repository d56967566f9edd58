import 'fake-indexeddb/auto';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { startKit, type Kit } from '../../../tests/server-kit';
import { i18n } from '../../app/i18n';
import { getNodeTypeDefinition, hasNodeType, NodeTypeVersionStore } from '../../canvas-model/nodeRegistry';
import { enterPlugin, leavePlugin } from '../pluginGuard';
import { importPrologue } from './importPrologue';
import { emitCanvasEvent, onCanvasEvent, setPluginEntryHooks } from './pluginEvents';
import {
  activatePlugin,
  deactivatePlugin,
  discoverLocalPlugins,
  installPluginFromUrl,
  setPluginEnabled,
  uninstallPlugin,
  updatePluginFromSource,
  withCacheBust,
} from './pluginLifecycle';
import { importPluginModule, setImportGate, setModuleImporter } from './pluginModules';
import { getPluginRuntime } from './pluginRuntime';
import { pluginStorage } from './pluginStorage';
import { usePluginStore } from './pluginStore';
import { loadEnabledPlugins } from './startPlugins';

// Node imports data: URLs, not blob: URLs; the page's importer is the blob one.
setModuleImporter((source) => import(/* @vite-ignore */ `data:text/javascript;base64,${Buffer.from(source).toString('base64')}`));

let kit: Kit;
beforeAll(async () => {
  await i18n.changeLanguage('en-US');
  kit = await startKit({ proxy: false });
});
afterAll(() => kit.close());
beforeEach(() => {
  kit.reset();
  for (const p of usePluginStore.getState().plugins) uninstallPlugin(p.id);
  document.head.innerHTML = '';
});

/** A module's text: one node type "<id>-card", with css and a setup that records its calls. */
function moduleText(id: string, extra: { version?: string; css?: string; setup?: string; exportAs?: string } = {}) {
  const body = `{ id: ${JSON.stringify(id)}, name: "Name of ${id}", version: ${JSON.stringify(extra.version ?? '1.0.0')},
    nodes: [{ type: ${JSON.stringify(`${id}-card`)}, title: "Card", defaultSize: { width: 200, height: 100 }, defaultMetadata: {} }],
    css: ${JSON.stringify(extra.css ?? `.${id} { color: red }`)}, setup: ${extra.setup ?? 'undefined'} }`;
  return extra.exportAs === 'plugin' ? `export const plugin = ${body};` : `export default ${body};`;
}

function serve(path: string, body: string) {
  kit.route({ path, answer: { body, headers: { 'content-type': 'text/javascript' } } });
  return `${kit.plainHttp}${path}`;
}

const styleOf = (id: string) => document.getElementById(`canvas-plugin-style-${id}`);

describe('module exports', () => {
  it.each([
    ['default object', 'export default { id: "a", nodes: [{ type: "a-x" }] };', 'a'],
    ['plugin export', 'export const plugin = { id: "b", nodes: [{ type: "b-x" }] };', 'b'],
    ['default wins over plugin', 'export default { id: "c", nodes: [{ type: "c-x" }] }; export const plugin = { id: "other", nodes: [{ type: "o" }] };', 'c'],
    ['factory gets the runtime', 'export default (rt) => ({ id: rt === window.EndlessBoardRuntime ? "d" : "wrong", nodes: [{ type: "d-x" }] });', 'd'],
  ])('%s', async (_name, source, id) => {
    getPluginRuntime();
    expect((await importPluginModule(source)).id).toBe(id);
  });

  it.each([
    ['null', 'export default null;', 'The plugin did not export a valid object'],
    ['nothing', 'export const x = 1;', 'The plugin did not export a valid object'],
    ['no nodes', 'export default { id: "a", nodes: [] };', 'The plugin is missing id or nodes'],
    ['empty id', 'export default { id: "", nodes: [{ type: "x" }] };', 'The plugin is missing id or nodes'],
  ])('refuses %s', async (_name, source, text) => {
    await expect(importPluginModule(source)).rejects.toThrow(text);
  });
});

describe('activation', () => {
  it('a setup that throws leaves neither its types nor its style behind', async () => {
    const module = await importPluginModule(moduleText('boom', { setup: '() => { throw new Error("setup broke"); }' }));
    expect(() => activatePlugin(module)).toThrow('setup broke');
    expect(hasNodeType('boom-card')).toBe(false);
    expect(styleOf('boom')).toBeNull();
  });

  it('clean-up runs the style remover, then the setup clean-up, then drops the types', async () => {
    const order: string[] = [];
    (globalThis as Record<string, unknown>).__order = order;
    const module = await importPluginModule(moduleText('clean', { setup: '() => () => globalThis.__order.push(document.getElementById("canvas-plugin-style-clean") ? "style still there" : "style gone")' }));
    activatePlugin(module);
    expect(styleOf('clean')?.dataset.canvasPluginStyle).toBe('true');
    deactivatePlugin('clean');
    expect(order).toEqual(['style gone']);
    expect(hasNodeType('clean-card')).toBe(false);
  });

  it('types activated close together re-render the node views once', async () => {
    const a = await importPluginModule(moduleText('one'));
    const b = await importPluginModule(moduleText('two'));
    await new Promise((r) => setTimeout(r, 150));
    const before = NodeTypeVersionStore.getState().version;
    // Together: within one frame, which a gap between them could cross on a busy machine.
    activatePlugin(a);
    await Promise.resolve();
    activatePlugin(b);
    await vi.waitFor(() => expect(NodeTypeVersionStore.getState().version).toBeGreaterThan(before));
    // Past the next frame and the fallback wait, still one bump.
    await new Promise((r) => setTimeout(r, 150));
    expect(NodeTypeVersionStore.getState().version).toBe(before + 1);
    deactivatePlugin('one');
    deactivatePlugin('two');
  });
});

describe('entries into plug-in code', () => {
  it("a module's own top-level code runs entered under its plug-in, on install and on start", async () => {
    setPluginEntryHooks({ enter: enterPlugin, leave: leavePlugin, importPrologue });
    const g = globalThis as { __seenAtTop?: string | null };
    const seen = 'globalThis.__seenAtTop = sessionStorage.getItem("velmora:plugin-entered");';
    const entered = () => (g.__seenAtTop ? JSON.parse(g.__seenAtTop) : null);
    try {
      const url = serve('/p/top.js', `${seen}\n${moduleText('top')}`);
      await installPluginFromUrl(url);
      expect(entered()).toEqual({ id: url, phase: 'import' });
      const record = usePluginStore.getState().plugins.find((p) => p.id === 'top')!;
      await setPluginEnabled(record, false);
      g.__seenAtTop = undefined;
      await loadEnabledPlugins();
      expect(g.__seenAtTop).toBeUndefined();
      await setPluginEnabled(record, true);
      expect(entered()).toEqual({ id: 'top', phase: 'import' });
      // Left once it has run.
      expect(sessionStorage.getItem('velmora:plugin-entered')).toBeNull();
      // A hashbang line stays first.
      expect((await importPluginModule(`#!/usr/bin/env node\n${seen}${moduleText('bang')}`, 'bang')).id).toBe('bang');
      expect(entered()).toEqual({ id: 'bang', phase: 'import' });
    } finally {
      setPluginEntryHooks({ enter: () => {}, leave: () => {} });
    }
  });
});

describe('install, update, enable, uninstall', () => {
  it('installs, keeps one record in place on reinstall, and disabling removes what enabling restores', async () => {
    const url = serve('/p/alpha.js', moduleText('alpha'));
    await installPluginFromUrl(url);
    const first = usePluginStore.getState().plugins[0];
    expect(first).toMatchObject({ id: 'alpha', name: 'Name of alpha', version: '1.0.0', url, enabled: true });
    expect(first.sourceHash).toMatch(/^[0-9a-f]{64}$/);
    expect(hasNodeType('alpha-card')).toBe(true);

    await installPluginFromUrl(serve('/p/beta.js', moduleText('beta')));
    kit.reset();
    serve('/p/alpha.js', moduleText('alpha', { version: '1.1.0' }));
    await new Promise((r) => setTimeout(r, 2));
    await installPluginFromUrl(url);
    const ids = usePluginStore.getState().plugins.map((p) => p.id);
    expect(ids).toEqual(['beta', 'alpha']);
    const again = usePluginStore.getState().plugins[1];
    expect(again.version).toBe('1.1.0');
    expect(again.installedAt > first.installedAt).toBe(true);
    expect(document.querySelectorAll('#canvas-plugin-style-alpha')).toHaveLength(1);

    await setPluginEnabled(again, false);
    expect(styleOf('alpha')).toBeNull();
    expect(hasNodeType('alpha-card')).toBe(false);
    await setPluginEnabled(usePluginStore.getState().plugins[1], true);
    expect(styleOf('alpha')).not.toBeNull();
    expect(getNodeTypeDefinition('alpha-card')?.title).toBe('Card');
  });

  it('an install runs no plug-in code while the page\'s own secret reads are still open', async () => {
    let open: () => void = () => {};
    setImportGate(() => new Promise<void>((resolve) => (open = resolve)));
    try {
      const installing = installPluginFromUrl(serve('/p/gated.js', moduleText('gated')));
      await new Promise((r) => setTimeout(r, 50));
      expect(hasNodeType('gated-card')).toBe(false);
      open();
      await installing;
      expect(hasNodeType('gated-card')).toBe(true);
    } finally {
      setImportGate(() => Promise.resolve());
    }
  });

  it('an update fetches the record address cache-busted and drops `local`', async () => {
    const url = serve('/p/gamma.js', moduleText('gamma'));
    await installPluginFromUrl(url);
    usePluginStore.getState().upsert({ ...usePluginStore.getState().plugins[0], local: true });
    await updatePluginFromSource(usePluginStore.getState().plugins[0]);
    const request = kit.requests({ path: '/p/gamma.js' }).at(-1);
    expect(request?.path).toMatch(/[?&]t=\d+/);
    expect(usePluginStore.getState().plugins[0].local).toBeUndefined();
  });

  it('a stored source edited outside does not run, at start-up or when enabled, and the record stays', async () => {
    await installPluginFromUrl(serve('/p/delta.js', moduleText('delta')));
    deactivatePlugin('delta');
    const record = usePluginStore.getState().plugins[0];
    usePluginStore.getState().upsert({ ...record, source: moduleText('delta', { css: '.x { color: blue }' }) });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadEnabledPlugins();
    expect(errors).toHaveBeenCalledWith('[plugin] Failed to load: delta', expect.any(Error));
    errors.mockRestore();
    expect(hasNodeType('delta-card')).toBe(false);
    await expect(setPluginEnabled(usePluginStore.getState().plugins[0], true)).rejects.toThrow(/changed since it was installed/);
    expect(usePluginStore.getState().plugins[0]).toMatchObject({ id: 'delta', enabled: true });
  });

  it('a failed download leaves the store and the active plug-ins as they were', async () => {
    kit.route({ path: '/p/missing.js', answer: { status: 404, body: 'no' } });
    await expect(installPluginFromUrl(`${kit.plainHttp}/p/missing.js`)).rejects.toThrow('Download failed (HTTP 404)');
    expect(usePluginStore.getState().plugins).toEqual([]);
  });

  it('uninstalling keeps the storage, so a reinstall finds its values', async () => {
    const url = serve('/p/eps.js', moduleText('eps'));
    await installPluginFromUrl(url);
    await pluginStorage('eps').set('count', { n: 3 });
    uninstallPlugin('eps');
    expect(usePluginStore.getState().plugins).toEqual([]);
    await installPluginFromUrl(url);
    expect(await pluginStorage('eps').get('count')).toEqual({ n: 3 });
    expect(await pluginStorage('eps').get('absent')).toBeNull();
  });
});

describe('addresses', () => {
  it.each([
    ['plain http off loopback', 'http://example.com/p.js'],
    ['data:', 'data:text/javascript,export default 1'],
    ['javascript:', 'javascript:alert(1)'],
  ])('refuses %s before fetching', async (_name, url) => {
    await expect(installPluginFromUrl(url)).rejects.toThrow(/https addresses/);
  });

  it('a disabled local module listed for discovery is neither fetched nor run', async () => {
    const index = `${kit.plainHttp}/plugins/index.json`;
    // The page runs on the kit's origin here, so its address counts as local.
    const page = new URL(index);
    vi.stubGlobal('location', { href: page.origin + '/canvas' });
    kit.route({ path: '/plugins/index.json', answer: { json: ['/plugins/local.js', 'https://elsewhere.example/x.js'] } });
    serve('/plugins/local.js', moduleText('loc'));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await discoverLocalPlugins(index);
    expect(errors).toHaveBeenCalledWith('[plugin] Failed to discover local plugin: https://elsewhere.example/x.js', expect.any(Error));
    expect(usePluginStore.getState().plugins[0]).toMatchObject({ id: 'loc', local: true, enabled: false, url: `${page.origin}/plugins/local.js` });
    expect(hasNodeType('loc-card')).toBe(false);
    const fetched = kit.requests({ prefix: '/plugins/local.js' }).length;
    await discoverLocalPlugins(index);
    expect(kit.requests({ prefix: '/plugins/local.js' }).length).toBe(fetched);
    errors.mockRestore();
    vi.unstubAllGlobals();
  });

  it('withCacheBust adds its parameter after a query or as the query', () => {
    expect(withCacheBust('https://a.b/p.js')).toMatch(/^https:\/\/a\.b\/p\.js\?t=\d+$/);
    expect(withCacheBust('https://a.b/p.js?v=1')).toMatch(/^https:\/\/a\.b\/p\.js\?v=1&t=\d+$/);
  });
});

describe('event bus', () => {
  it('a throwing handler is reported and the later ones still run; a handler is held once', () => {
    const seen: unknown[] = [];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bad = () => {
      throw new Error('bad');
    };
    const good = (p: unknown) => seen.push(p);
    const offs = [onCanvasEvent('ping', bad), onCanvasEvent('ping', good), onCanvasEvent('ping', good)];
    emitCanvasEvent('ping', 1);
    expect(seen).toEqual([1]);
    expect(errors).toHaveBeenCalledWith('[canvas-event] handler for "ping" failed', expect.any(Error));
    offs.forEach((off) => off());
    errors.mockRestore();
  });
});
