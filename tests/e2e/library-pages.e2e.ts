// The Prompt Library and My Assets pages in the real window, signed in through the kit: a user
// collection served over https, its covers from the kit's plain-http listener. Each case opens
// its page afresh and makes the assets it works on, so a case that fails leaves nothing open or
// missing for the next.
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { solidPng } from '../server-kit/modules/ai-common';
import { AppDriver } from './app';
import { storedAppState } from './support/canvas';
import { clipboardText } from './support/clipboard';
import { pressWhenStill, whenStill } from './support/motion';
import { noticesSeen, recordNotices } from './support/notices';
import { onlyPromptSource, serveCovers } from './support/promptLibrary';

const texts = {
  end: ['已经到底了', "You've reached the end"],
  promptCopied: ['提示词已复制', 'Prompt copied'],
  deleted: ['资产已删除', 'Asset deleted'],
  imported: (n: number) => [`已导入 ${n} 个资产`, `Imported ${n} assets`],
};
const moods = ['harbour', 'forest', 'desert', 'city', 'orchard'];
const styles = ['watercolour', 'ink', 'photo', 'clay'];
const assetStore = 'window.__velmoraE2E.media.AssetStore';

/** About a hundred prompts: five moods by four styles, five of each pair. */
function collection(covers: string) {
  return Array.from({ length: 100 }, (_, n) => {
    const mood = moods[n % moods.length];
    const style = styles[Math.floor(n / 5) % styles.length];
    return {
      id: `kit-${n}`,
      title: `Kit ${mood} study ${n}`,
      prompt: `A ${style} study of a ${mood} at first light, number ${n}, calm colours and a low horizon.`,
      description: `${style} ${mood}`,
      coverUrl: `${covers}/${n % 4}.png`,
      tags: [mood, style],
      createdAt: '2026-03-01',
    };
  });
}

describe('the library pages in the real window', () => {
  let app: AppDriver;
  let kit: Kit;
  const js = <T>(script: string, args: unknown[] = []) => app.session.execute<T>(script, args);
  const until = <T = boolean>(what: string, script: string, args: unknown[] = [], timeoutMs = 20_000) =>
    app.session.waitFor(async () => (await js<T>(script, args)) || undefined, { what, timeoutMs }) as Promise<T>;
  const find = (css: string) => app.session.waitFor(() => app.session.findElement(css).catch(() => undefined), { what: css }) as Promise<string>;
  const total = (n: number) => until(`${n} prompts counted`, `return document.querySelector('[data-prompt-total="${n}"]') !== null;`);
  // Noted as they show since the page opened (see openPage): a poll may come after a notice left.
  const notice = (what: string, options: string[]) =>
    app.session.waitFor(async () => (await noticesSeen(app)).some((t) => options.includes(t)) || undefined, { what, timeoutMs: 20_000 });

  async function openPage(path: '/prompts' | '/assets') {
    await app.open(path);
    await recordNotices(app);
    if (path === '/assets') await until('the assets loaded', `return ${assetStore}.getState().hydrated && !!document.querySelector('[data-assets-grid], [data-assets-empty]');`);
    else await until('the first prompts', `return document.querySelectorAll('[data-prompt-card]').length > 0;`);
  }
  /**
   * Resolves once the asset is in IndexedDB: the pages these cases open next are new documents,
   * which read the store back, and a write still under way when the old one goes is lost.
   */
  const written = async (text: string) => {
    await app.session.waitFor(async () => (await storedAppState(app, 'endless-board:asset_store'))?.includes(text) || undefined, { what: `asset ${text} written` });
    return text;
  };
  /** A text asset made through the store; it is the newest, so first on the first page. */
  const addTextAsset = async (title: string, content: string) =>
    written(await js<string>(`return ${assetStore}.getState().addAsset({ kind: 'text', title: arguments[0], coverUrl: '', tags: ['kept'], source: '', data: { content: arguments[1] } });`, [title, content]));
  /** An image asset whose picture is stored in the image store, as the editor keeps one. */
  const addImageAsset = async (title: string, rgb: [number, number, number]) =>
    written(await app.session.evalAsync<string>(
      `const m = window.__velmoraE2E.media;
       const bytes = Uint8Array.from(atob(args[1]), (c) => c.charCodeAt(0));
       const blob = new Blob([bytes], { type: 'image/png' });
       const key = 'image:e2e' + Math.random().toString(36).slice(2, 14).padEnd(16, '0');
       const url = await m.ImageStore.setImageBlob(key, blob);
       return m.AssetStore.getState().addAsset({ kind: 'image', title: args[0], coverUrl: url, tags: [], source: '', data: { dataUrl: url, storageKey: key, width: 24, height: 18, bytes: blob.size, mimeType: 'image/png' } });`,
      [title, solidPng(24, 18, rgb).toString('base64')],
    ));
  // Covers in view only: those of the rows mounted below it load when scrolled to.
  const coversInView = (css: string, atLeast: number) =>
    until(
      `at least ${atLeast} covers drawn in view`,
      `const imgs = [...document.querySelectorAll(arguments[0])].filter((i) => i.getBoundingClientRect().top < innerHeight);
       return imgs.length >= arguments[1] && imgs.every((i) => i.complete && i.naturalWidth > 0);`,
      [css, atLeast],
    );
  const assetCount = () => js<number>(`return ${assetStore}.getState().assets.length;`);
  /** Replaces a field's text by typing, as a user selecting it all and typing over it would. */
  async function typeOver(css: string, text: string) {
    const field = await find(css);
    await js(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [css]);
    await app.session.sendKeys(field, text);
  }

  beforeAll(async () => {
    // Covers come from the plain-http listener: the web view does not trust the kit's CA.
    kit = await startKit({ proxy: false, plainHttp: true });
    app = await AppDriver.launch({ signedIn: { kit } });
    const covers = serveCovers(kit, 48, 36);
    kit.route({ path: '/library/list.json', answer: { json: collection(covers) } });
    await onlyPromptSource(app, { id: 'kit-library', name: 'Kit library', url: kit.url('/library/list.json') });
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('filters by tag chips and by search, and scrolls to the end', async () => {
    await openPage('/prompts');
    await total(100);
    await coversInView('[data-prompt-card] img', 4);

    await pressWhenStill(app, '[data-filter-group="tags"] [data-filter-option="forest"]');
    await total(20);
    await pressWhenStill(app, '[data-filter-group="tags"] [data-filter-option="ink"]');
    // Either tag: 20 forest and 25 ink, 5 both.
    await total(40);
    expect(await js<boolean>(`return document.querySelector('[data-filter-group="tags"] [data-filter-option="all"]').getAttribute('aria-pressed') === 'false';`)).toBe(true);
    await pressWhenStill(app, '[data-filter-group="tags"] [data-filter-option="ink"]');
    await total(20);
    await pressWhenStill(app, '[data-filter-group="tags"] [data-filter-option="all"]');
    await total(100);

    await typeOver('input[data-prompt-search]', 'study 42');
    await until('one prompt found', `return document.querySelector('[data-prompt-total="1"]') !== null && document.querySelectorAll('[data-prompt-card]').length === 1;`);
    expect(await js<string>(`return document.querySelector('[data-prompt-card] .truncate')?.textContent ?? '';`)).toBe('Kit desert study 42');
    await typeOver('input[data-prompt-search]', '\uE003');
    await total(100);

    // Each poll scrolls to the bottom; the end text shows once every page is in.
    await until(
      'the end of the list',
      `const s = document.querySelector('[data-testid="prompt-library"]'); s.scrollTop = s.scrollHeight;
       return arguments[0].includes(document.querySelector('[data-prompt-footer]')?.textContent ?? '');`,
      [texts.end],
      60_000,
    );
    // The last page may have grown the list after the scroll that saw the end text.
    await until(
      'the last card mounted',
      `const s = document.querySelector('[data-testid="prompt-library"]'); s.scrollTop = s.scrollHeight; return !!document.querySelector('[data-prompt-card="kit-99"]');`,
    );
    // Only the rows in view and a margin around them are mounted.
    expect(await js<number>(`return document.querySelectorAll('[data-prompt-card]').length;`)).toBeLessThan(100);
  });

  it('adds a prompt to My Assets from its card and copies it from its details', async () => {
    const title = 'Kit orchard study 4';
    const before = await js<number>(`return ${assetStore}.getState().assets.filter((a) => a.title === arguments[0]).length;`, [title]);
    await openPage('/prompts');
    await total(100);
    // Chosen by id: rows move while they are measured, so "the first card" is no fixed element.
    await pressWhenStill(app, '[data-prompt-card="kit-4"] [data-action="add-to-assets"]');
    await until('the asset in the store', `return ${assetStore}.getState().assets.filter((a) => a.title === arguments[0]).length === arguments[1] + 1;`, [title, before]);
    await written(title);

    await pressWhenStill(app, '[data-prompt-card="kit-4"] button');
    await pressWhenStill(app, '[data-testid="prompt-detail"] .ant-btn-primary');
    await notice('the copy notice', texts.promptCopied);
    const copied = clipboardText();
    expect(copied).toBe('A watercolour study of a orchard at first light, number 4, calm colours and a low horizon.');

    await openPage('/assets');
    await until('the added prompt on My Assets', `return [...document.querySelectorAll('[data-asset-card] h3')].some((h) => h.textContent === arguments[0]);`, [title]);
  });

  it('adds an image through the editor and downloads the same bytes', async () => {
    await openPage('/assets');
    const png = solidPng(40, 30, [30, 120, 200]);
    const file = join(app.home, 'pier.png');
    writeFileSync(file, png);
    await pressWhenStill(app, '[data-action="add-asset"]');
    await pressWhenStill(app, '[data-asset-editor] .ant-select');
    await pressWhenStill(app, '.ant-select-item-option[title="图片"], .ant-select-item-option[title="Image"]');
    await app.session.sendKeys(await find('input[data-asset-image-input]'), file);
    await until('the chosen image', `return /^40x30/.test(document.querySelector('[data-asset-chosen-image]')?.textContent ?? '');`);
    expect(await js<string>(`return document.querySelector('[data-asset-field="title"]').value;`)).toBe('pier.png');
    await pressWhenStill(app, '[data-action="save-asset"]');
    const id = await until<string>('the saved image asset', `return ${assetStore}.getState().assets.find((a) => a.title === 'pier.png' && a.kind === 'image')?.id;`);
    await until('its card drawn', `const c = document.querySelector('[data-asset-card="' + arguments[0] + '"] img'); return !!c && c.complete && c.naturalWidth === 40;`, [id]);

    await pressWhenStill(app, `[data-asset-card="${id}"] [data-action="download"]`);
    const saved = join(app.home, 'Downloads', 'pier.png.png');
    await app.session.waitFor(async () => (existsSync(saved) && readFileSync(saved).equals(png)) || undefined, { what: `${saved} with the chosen bytes` });
  });

  it('edits a text asset', async () => {
    const id = await addTextAsset('Draft line', 'first words');
    await openPage('/assets');
    await pressWhenStill(app, `[data-asset-card="${id}"] [data-action="edit"]`);
    await until('the editor with the text', `return document.querySelector('[data-asset-field="content"]')?.value === 'first words';`);
    await typeOver('[data-asset-field="content"]', 'second words');
    await pressWhenStill(app, '[data-action="save-asset"]');
    await until('the edited text', `return ${assetStore}.getState().assets.find((a) => a.id === arguments[0])?.data.content === 'second words';`, [id]);
    await until('the edited card', `return document.querySelector('[data-asset-card="' + arguments[0] + '"] [data-asset-summary]')?.textContent === 'second words';`, [id]);
    await until('the editor closed', `return !document.querySelector('[data-asset-editor]')?.offsetParent;`);
  });

  it('deletes an asset through its confirmation', async () => {
    const id = await addTextAsset('Line to delete', 'short-lived words');
    const count = await assetCount();
    await openPage('/assets');
    await pressWhenStill(app, `[data-asset-card="${id}"] [data-action="delete"]`);
    await whenStill(app, '.ant-modal-confirm [data-action="confirm-delete"]');
    expect(await js<string>(`return document.querySelector('.ant-modal-confirm').textContent;`)).toMatch(/「Line to delete」|“Line to delete”/);
    await pressWhenStill(app, '.ant-modal-confirm [data-action="confirm-delete"]');
    await until('one asset fewer', `return ${assetStore}.getState().assets.length === arguments[0] - 1 && !${assetStore}.getState().assets.some((a) => a.id === arguments[1]);`, [count, id]);
    await notice('the deletion notice', texts.deleted);
    await until('the confirmation gone', `return !document.querySelector('.ant-modal-confirm');`);
    await until('its card gone', `return !document.querySelector('[data-asset-card="' + arguments[0] + '"]');`, [id]);
  });

  it('exports, imports the archive again: the assets double and their covers draw', async () => {
    // Its own name: a second try must not count the first's copies.
    const title = `Archived pier ${Date.now().toString(36)}`;
    await addImageAsset(title, [90, 160, 70]);
    await addTextAsset('Archived line', 'kept words');
    await openPage('/assets');
    const before = await assetCount();
    const downloads = join(app.home, 'Downloads');
    const earlier = new Set(readdirSync(downloads));
    await pressWhenStill(app, '[data-action="export-assets"]');
    const archive = (await app.session.waitFor(async () => readdirSync(downloads).find((f) => f.endsWith('.zip') && !earlier.has(f)), { what: 'the archive in Downloads' })) as string;
    // The archive is complete once its central directory (the end record) is written.
    await app.session.waitFor(async () => readFileSync(join(downloads, archive)).includes(Buffer.from([0x50, 0x4b, 0x05, 0x06])) || undefined, { what: 'the whole archive' });
    await app.session.sendKeys(await find('input[data-asset-import]'), join(downloads, archive));
    await until('the assets doubled', `return ${assetStore}.getState().assets.length === arguments[0] * 2;`, [before]);
    await notice('the import notice', texts.imported(before));
    expect(await js<string>(`return document.querySelector('input[data-asset-import]').value;`)).toBe('');

    await typeOver('input[data-asset-search]', title);
    await until(
      'both copies of the image drawn',
      `const imgs = [...document.querySelectorAll('[data-asset-card] img')]; return document.querySelectorAll('[data-asset-card]').length === 2 && imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth === 24);`,
    );
  });

  it('shows both pages in both languages and themes', async () => {
    await addImageAsset('Harbour cover', [200, 120, 60]);
    for (const [language, theme] of [['zh-CN', 'light'], ['en-US', 'dark'], ['zh-CN', 'dark'], ['en-US', 'light']]) {
      await js(
        `localStorage.setItem('endless-board:theme_store', JSON.stringify({ state: { theme: arguments[0] }, version: 0 }));
         localStorage.setItem('endless-board:locale', arguments[1]);`,
        [theme, language],
      );
      await openPage('/prompts');
      await until(`${language} ${theme}`, `return document.documentElement.lang === arguments[0] && document.documentElement.classList.contains('dark') === (arguments[1] === 'dark');`, [language, theme]);
      await coversInView('[data-prompt-card] img', 4);
      await whenStill(app, '[data-prompt-card="kit-0"]');
      await app.screenshot(`prompt-library-${language}-${theme}`);
      await openPage('/assets');
      await coversInView('[data-asset-card] img', 1);
      await app.screenshot(`assets-${language}-${theme}`);
    }
  }, 300_000);
});
