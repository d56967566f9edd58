// The Prompt Library and My Assets pages in the real window, signed in through the kit: a user
// collection served over https, its covers from the kit's plain-http listener.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { solidPng } from '../server-kit/modules/ai-common';
import { AppDriver } from './app';

const texts = {
  end: ['已经到底了', "You've reached the end"],
  promptCopied: ['提示词已复制', 'Prompt copied'],
};
const moods = ['harbour', 'forest', 'desert', 'city', 'orchard'];
const styles = ['watercolour', 'ink', 'photo', 'clay'];

/** About a hundred prompts: five moods by four styles, five of each pair. */
function collection(coverBase: string) {
  return Array.from({ length: 100 }, (_, n) => {
    const mood = moods[n % moods.length];
    const style = styles[Math.floor(n / 5) % styles.length];
    return {
      id: `kit-${n}`,
      title: `Kit ${mood} study ${n}`,
      prompt: `A ${style} study of a ${mood} at first light, number ${n}, calm colours and a low horizon.`,
      description: `${style} ${mood}`,
      coverUrl: `${coverBase}/covers/${n % 4}.png`,
      tags: [mood, style],
      createdAt: '2026-03-01',
    };
  });
}

describe('the library pages in the real window', () => {
  let app: AppDriver;
  let kit: Kit;
  const find = (css: string) => app.session.waitFor(() => app.session.findElement(css).catch(() => undefined), { what: css }) as Promise<string>;
  const clickWhenFree = (css: string) =>
    app.session.waitFor(async () => app.session.click(await find(css)).then(() => true, () => false), { what: `a click on ${css}` });
  const until = (what: string, script: string, args: unknown[] = [], timeoutMs = 20_000) =>
    app.session.waitFor(async () => (await app.session.execute<boolean>(script, args)) || undefined, { what, timeoutMs });

  beforeAll(async () => {
    // Covers come from the plain-http listener: the web view does not trust the kit's CA.
    kit = await startKit({ proxy: false, plainHttp: true });
    app = await AppDriver.launch({ signedIn: { kit } });
    const colours: [number, number, number][] = [[200, 80, 60], [60, 140, 90], [50, 90, 200], [220, 180, 40]];
    colours.forEach((rgb, i) => kit.route({ path: `/covers/${i}.png`, answer: { bodyBase64: solidPng(48, 36, rgb).toString('base64'), headers: { 'content-type': 'image/png' } } }));
    kit.route({ path: '/library/list.json', answer: { json: collection(kit.plainUrl('').replace(/\/$/, '')) } });
    await app.session.evalAsync(
      `const store = window.__velmoraE2E.promptSources.store;
       for (const s of store.getState().sources) store.getState().toggleSource(s.id, false);
       store.getState().saveSource({ id: 'kit-library', name: 'Kit library', url: args[0], homepage: '', enabled: true, builtIn: false });
       await window.__velmoraE2E.promptSources.search({});`,
      [kit.url('/library/list.json')],
    );
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('filters by tag chips and by search, scrolls to the end, adds a prompt to My Assets and copies from its details', async () => {
    await app.open('/prompts');
    await until('all 100 prompts counted', `return document.querySelector('[data-prompt-total="100"]') !== null;`);
    await until('the first covers drawn', `const imgs = [...document.querySelectorAll('[data-prompt-card] img')]; return imgs.length > 0 && imgs.every((i) => i.complete && i.naturalWidth > 0);`);

    await clickWhenFree('[data-filter-group="tags"] [data-filter-option="forest"]');
    await until('20 forest prompts', `return document.querySelector('[data-prompt-total="20"]') !== null;`);
    await clickWhenFree('[data-filter-group="tags"] [data-filter-option="ink"]');
    // Either tag: 20 forest and 25 ink, 5 both.
    await until('40 prompts with either tag', `return document.querySelector('[data-prompt-total="40"]') !== null;`);
    await clickWhenFree('[data-filter-group="tags"] [data-filter-option="all"]');
    await until('all prompts again', `return document.querySelector('[data-prompt-total="100"]') !== null;`);

    const field = await find('[data-prompt-search] input, input[data-prompt-search]');
    await app.session.sendKeys(field, 'study 42');
    await until('one prompt found', `return document.querySelector('[data-prompt-total="1"]') !== null && document.querySelectorAll('[data-prompt-card]').length === 1;`);
    expect(await app.session.execute<string>(`return document.querySelector('[data-prompt-card] .truncate')?.textContent ?? '';`)).toBe('Kit desert study 42');
    await app.session.execute(`const i = document.querySelector('[data-prompt-search] input, input[data-prompt-search]'); i.focus(); i.select();`);
    await app.session.sendKeys(field, '\uE003');
    await until('all prompts after clearing', `return document.querySelector('[data-prompt-total="100"]') !== null;`);

    // Each poll scrolls to the bottom; the end text shows once every page is in.
    await until(
      'the end of the list',
      `const s = document.querySelector('[data-testid="prompt-library"]'); s.scrollTop = s.scrollHeight;
       return arguments[0].includes(document.querySelector('[data-prompt-footer]')?.textContent ?? '');`,
      [texts.end],
      60_000,
    );
    const mounted = await app.session.execute<number>(`return document.querySelectorAll('[data-prompt-card]').length;`);
    expect(mounted).toBeLessThan(100);
    await app.screenshot('prompt-library-end');

    await app.session.execute(`document.querySelector('[data-testid="prompt-library"]').scrollTop = 0;`);
    // Chosen by id: rows move while they are measured, so "the first card" is no fixed element.
    const title = 'Kit harbour study 0';
    await clickWhenFree('[data-prompt-card="kit-0"] [data-action="add-to-assets"]');
    await until('the asset in the store', `return window.__velmoraE2E.media.AssetStore.getState().assets.some((a) => a.title === arguments[0]);`, [title]);

    await clickWhenFree('[data-prompt-card="kit-0"] button');
    await find('[data-testid="prompt-detail"]');
    await clickWhenFree('[data-testid="prompt-detail"] ~ * .ant-btn-primary, .ant-modal-content .ant-btn-primary');
    await until('the copy notice', `return [...document.querySelectorAll('.ant-message-notice')].some((n) => arguments[0].includes(n.textContent.trim()));`, [texts.promptCopied]);
    const copied = spawnSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8' }).stdout;
    expect(copied).toMatch(/^A \w+ study of a \w+ at first light/);

    await app.open('/assets');
    await until('the added prompt on My Assets', `return [...document.querySelectorAll('[data-asset-card] h3')].some((h) => h.textContent === arguments[0]);`, [title]);
  });

  it('adds an image through the editor and downloads the same bytes', async () => {
    await app.open('/assets');
    const png = solidPng(40, 30, [30, 120, 200]);
    const file = join(app.home, 'pier.png');
    writeFileSync(file, png);
    await clickWhenFree('[data-action="add-asset"]');
    await clickWhenFree('[data-asset-editor] .ant-select');
    await clickWhenFree('.ant-select-item-option[title="图片"], .ant-select-item-option[title="Image"]');
    await app.session.sendKeys(await find('input[data-asset-image-input]'), file);
    await until('the chosen image', `return /^40x30/.test(document.querySelector('[data-asset-chosen-image]')?.textContent ?? '');`);
    expect(await app.session.execute<string>(`return document.querySelector('[data-asset-field="title"]').value;`)).toBe('pier.png');
    await clickWhenFree('[data-action="save-asset"]');
    await until('the image card', `const c = document.querySelector('[data-asset-card][data-asset-kind="image"] img'); return !!c && c.complete && c.naturalWidth === 40;`);

    await clickWhenFree('[data-asset-card][data-asset-kind="image"] [data-action="download"]');
    const saved = join(app.home, 'Downloads', 'pier.png.png');
    await app.session.waitFor(async () => (existsSync(saved) && readFileSync(saved).equals(png)) || undefined, { what: `${saved} with the chosen bytes` });
  });

  it('edits a text asset and deletes an asset through its confirmation', async () => {
    await app.session.execute(`window.__velmoraE2E.media.AssetStore.getState().addAsset({ kind: 'text', title: 'Draft line', coverUrl: '', tags: [], source: '', data: { content: 'first words' } });`);
    await clickWhenFree('[data-asset-card] [data-action="edit"]');
    const content = await find('[data-asset-field="content"]');
    await app.session.execute(`const a = document.querySelector('[data-asset-field="content"]'); a.focus(); a.select();`);
    await app.session.sendKeys(content, 'second words');
    await clickWhenFree('[data-action="save-asset"]');
    await until('the editor closed', `return !document.querySelector('[data-asset-editor]')?.offsetParent;`);
    await until('the edited text', `return window.__velmoraE2E.media.AssetStore.getState().assets.some((a) => a.title === 'Draft line' && a.data.content === 'second words');`);
    await until('the edited card', `return [...document.querySelectorAll('[data-asset-summary]')].some((p) => p.textContent === 'second words');`);

    const count = await app.session.execute<number>(`return window.__velmoraE2E.media.AssetStore.getState().assets.length;`);
    await clickWhenFree('[data-asset-card] [data-action="delete"]');
    await clickWhenFree('[data-action="confirm-delete"]');
    await app.screenshot('assets-after-delete-confirm');
    await until('one asset fewer', `return window.__velmoraE2E.media.AssetStore.getState().assets.length === arguments[0] - 1;`, [count]);
  });

  it('exports, imports the archive again: the assets double and their covers draw', async () => {
    const before = await app.session.execute<number>(`return window.__velmoraE2E.media.AssetStore.getState().assets.length;`);
    const downloads = join(app.home, 'Downloads');
    await clickWhenFree('[data-action="export-assets"]');
    const archive = (await app.session.waitFor(
      async () => readdirSync(downloads).find((f) => f.endsWith('.zip') && readFileSync(join(downloads, f)).includes('assets.json')),
      { what: 'the archive in Downloads' },
    )) as string;
    // The archive is complete once its central directory (the end record) is written.
    await app.session.waitFor(async () => readFileSync(join(downloads, archive)).includes(Buffer.from([0x50, 0x4b, 0x05, 0x06])) || undefined, { what: 'the whole archive' });
    await app.session.sendKeys(await find('input[data-asset-import]'), join(downloads, archive));
    await until('the assets doubled', `return window.__velmoraE2E.media.AssetStore.getState().assets.length === arguments[0] * 2;`, [before]);
    expect(await app.session.execute<string>(`return document.querySelector('input[data-asset-import]').value;`)).toBe('');
    await until('every cover drawn', `const imgs = [...document.querySelectorAll('[data-asset-card] img')]; return imgs.length >= 2 && imgs.every((i) => i.complete && i.naturalWidth > 0);`);
  });

  it('shows both pages in both languages and themes', async () => {
    for (const [language, theme] of [['zh-CN', 'light'], ['en-US', 'dark'], ['zh-CN', 'dark'], ['en-US', 'light']]) {
      await app.session.execute(
        `localStorage.setItem('endless-board:theme_store', JSON.stringify({ state: { theme: arguments[0] }, version: 0 }));
         localStorage.setItem('endless-board:locale', arguments[1]);`,
        [theme, language],
      );
      await app.open('/prompts');
      // Covers in view only: those of the rows mounted below it load lazily, when scrolled to.
      await until('covers on the library', `const imgs = [...document.querySelectorAll('[data-prompt-card] img')].filter((i) => i.getBoundingClientRect().top < innerHeight); return imgs.length >= 4 && imgs.every((i) => i.complete && i.naturalWidth > 0);`);
      await app.screenshot(`prompt-library-${language}-${theme}`);
      await app.open('/assets');
      await until('covers on My Assets', `const imgs = [...document.querySelectorAll('[data-asset-card] img')].filter((i) => i.getBoundingClientRect().top < innerHeight); return imgs.length >= 1 && imgs.every((i) => i.complete && i.naturalWidth > 0);`);
      await app.screenshot(`assets-${language}-${theme}`);
    }
  }, 300_000);
});
