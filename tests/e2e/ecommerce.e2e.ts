// Ecommerce Studio in the real window against the kit's image and video services: a batch that
// keeps its results in its own project when a new one is made meanwhile, and a logo that stays home.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { solidPng } from '../server-kit/modules/ai-common';
import { OpenAiService } from '../server-kit/modules/openai';
import { VideoService } from '../server-kit/modules/video';
import { AppDriver } from './app';
import { useAccountChannel } from './support/canvas';

interface Item {
  id: string;
  status: string;
  output?: { type: string; storageKey?: string };
}
interface Project {
  id: string;
  productName: string;
  items: Item[];
  productReference?: { name: string; storageKey?: string };
}

async function studio(app: AppDriver) {
  return app.session.evalAsync<{ status: string; currentId: string; projects: Project[]; running: string[] }>(`const e = window.__velmoraE2E.ecommerceStore;
    await e.ensureLoaded();
    const s = e.store.getState();
    return { status: s.status, currentId: s.current && s.current.id, projects: s.projects, running: Object.keys(s.running) };`);
}

const clickButton = (app: AppDriver, text: string) =>
  app.session.execute<boolean>(
    `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.replace(/\\s/g, '') === arguments[0] && !x.disabled);
     if (!b) return false; b.click(); return true;`,
    [text],
  );

describe('Ecommerce Studio', () => {
  let kit: Kit;
  let app: AppDriver;
  const openai = new OpenAiService();
  const video = new VideoService();

  beforeAll(async () => {
    kit = await startKit({ origins: 2, modules: [openai, video] });
    app = await AppDriver.launch({ signedIn: { kit } });
    await app.open('/ecommerce');
    await app.session.waitFor(async () => ((await app.session.execute<boolean>('return !!document.querySelector("[data-testid=ecommerce-page]")')) ? true : undefined), {
      what: 'the Ecommerce Studio page',
      timeoutMs: 30000,
    });
    await useAccountChannel(app, kit.url(app.account!.gatewayPath));
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('keeps a batch in project A when project B is made meanwhile; the logo never reaches the service', async () => {
    video.setScript({ pendingPolls: 1 });
    const logo = solidPng(24, 24, [250, 7, 190]);
    await app.session.evalAsync(
      `const [b64] = args;
       const e = window.__velmoraE2E.ecommerceStore;
       const stored = await window.__velmoraE2E.media.ImageStore.uploadImage('data:image/png;base64,' + b64);
       e.edit((p) => ({ ...p, productName: '便携榨汁杯', material: '玻璃',
         logo: { id: 'brand-logo', name: 'brand-logo-e2e.png', type: 'image/png', dataUrl: stored.url, storageKey: stored.storageKey } }));
       return null;`,
      [logo.toString('base64')],
    );
    await app.session.waitFor(async () => ((await app.session.execute<boolean>('return !!document.querySelector("[data-image-slot=\\"品牌 Logo\\"] img")')) ? true : undefined), { what: 'the logo on the page' });
    const a = (await studio(app)).currentId;
    expect(await clickButton(app, '生成整套提示词')).toBe(true);
    expect(await clickButton(app, '批量生成')).toBe(true);
    // Two images in, so the page shows results, then a new project while the batch goes on.
    await app.session.waitFor(
      async () => ((await studio(app)).projects.find((p) => p.id === a)?.items.filter((i) => i.status === 'success').length ?? 0) >= 2 || undefined,
      { what: 'the first two images', timeoutMs: 60000 },
    );
    await app.screenshot('ecommerce-studio');
    expect(await clickButton(app, '新建项目')).toBe(true);
    const b = (await studio(app)).currentId;
    expect(b).not.toBe(a);
    await app.session.waitFor(async () => ((await studio(app)).running.length === 0 ? true : undefined), { what: 'the batch to end', timeoutMs: 90000, intervalMs: 250 });

    const { projects } = await studio(app);
    const projectA = projects.find((p) => p.id === a)!;
    const projectB = projects.find((p) => p.id === b)!;
    expect(projectA.items.map((i) => i.status)).toEqual(['success', 'success', 'success', 'success', 'success', 'success']);
    expect(projectA.items.at(-1)!.output).toMatchObject({ type: 'video', storageKey: expect.stringMatching(/^video:/) });
    expect(projectA.productReference?.name).toBe('IMG-01.png');
    expect(projectB.items.every((i) => i.status === 'idle' && !i.output)).toBe(true);
    expect(projectB.productReference).toBeUndefined();

    const sent = kit.requests({});
    expect(sent.filter((r) => r.path.startsWith('/v1/images'))).toHaveLength(5);
    expect(sent.some((r) => r.body.includes(logo) || r.body.includes(Buffer.from('brand-logo-e2e')))).toBe(false);
    await app.screenshot('ecommerce-studio-new-project');
  });
});
