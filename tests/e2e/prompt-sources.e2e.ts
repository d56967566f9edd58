import { afterAll, describe, expect, it } from 'vitest';

import { AppDriver } from './app';

describe('prompt sources in the real window', () => {
  let app: AppDriver;
  afterAll(async () => {
    await app?.close();
  });

  it('shows eight built-in prompts on the home page, each with its cover drawn', async () => {
    app = await AppDriver.launch({ signedIn: true });
    await app.open('/');
    await app.session.waitFor(
      () =>
        app.session.execute<boolean>(`
          const covers = [...document.querySelectorAll('[data-featured-prompt] img')];
          return covers.length === 8 && covers.every((img) => img.complete && img.naturalWidth > 0);`),
      { what: 'eight featured prompts with their covers' },
    );
    const ids = await app.session.execute<string[]>('return [...document.querySelectorAll("[data-featured-prompt]")].map((e) => e.dataset.featuredPrompt)');
    expect(ids.every((id) => /^[a-z0-9-]+:[0-9a-f]{16}$/.test(id))).toBe(true);
    await app.session.execute('document.querySelector("[data-testid=featured-prompts]").scrollIntoView({ block: "center" })');
    await app.screenshot('home-featured-prompts');
  });

  it('adds a user collection served over https and finds its prompt', async () => {
    const kit = app.accountKit!;
    kit.route({
      path: '/my-prompts/list.json',
      answer: { json: [{ id: 'k1', title: 'Kit harbour', prompt: 'A harbour drawn by the kit', coverUrl: 'harbour.png', tags: ['kit'] }] },
    });
    const url = kit.url('/my-prompts/list.json');
    const result = await app.session.evalAsync<{ total: number; cover: string; category: string }>(
      `const hooks = window.__velmoraE2E.promptSources;
       hooks.store.getState().saveSource({ id: 'kit-source', name: 'Kit prompts', url: args[0], homepage: '', enabled: true, builtIn: false });
       const found = await hooks.search({ keyword: 'kit harbour' });
       return { total: found.total, cover: found.items[0]?.coverUrl ?? '', category: found.items[0]?.category ?? '' };`,
      [url],
    );
    expect(result).toEqual({ total: 1, cover: kit.url('/my-prompts/harbour.png'), category: 'Kit prompts' });
    const stored = await app.session.execute<string>('return localStorage.getItem("endless-board:prompt_source_store_v2")');
    expect(JSON.parse(stored).state.sources.at(-1)).toMatchObject({ id: 'kit-source', url });
  });

  it('stops reading a collection past its size cap and reports the cap', async () => {
    const kit = app.accountKit!;
    const size = 400 * 1024 * 1024;
    kit.route({ path: '/huge/list.json', answer: { generate: { size, chunkSize: 256 * 1024 }, noContentLength: true } });
    const url = kit.url('/huge/list.json');
    const lastError = await app.session.evalAsync<string>(
      `const hooks = window.__velmoraE2E.promptSources;
       hooks.store.getState().saveSource({ id: 'huge-source', name: 'Huge', url: args[0], homepage: '', enabled: true, builtIn: false });
       await hooks.search({ keyword: 'anything' });
       return (await hooks.statuses())['huge-source']?.lastError ?? '';`,
      [url],
    );
    expect(lastError).toMatch(/20 MB/);
    // The page gave up a little past the cap; what the host and the sockets still hold is slack.
    const [request] = kit.requests({ path: '/huge/list.json' });
    expect(request.finished).toBe(false);
    expect(request.bytesSent).toBeLessThan(64 * 1024 * 1024);
  });
});
