// Director Desk in the real window against the kit's video service: shots to videos, results
// that outlive a project switch or the page, saves that outlive a close, export and settings.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { startKit, type Kit } from '../server-kit';
import { VideoService } from '../server-kit/modules/video';
import { AppDriver, makeProfile } from './app';
import { useAccountChannel } from './support/canvas';

interface Shot {
  id: string;
  title: string;
  visual: string;
  status: string;
  output?: { storageKey?: string; width: number; height: number };
}
interface Project {
  id: string;
  title: string;
  shots: Shot[];
}

const readyState = `const d = window.__velmoraE2E.directorStore;
  await d.ensureLoaded();
  const s = d.store.getState();
  return { status: s.status, currentId: s.current && s.current.id, projects: s.projects, running: Object.keys(s.running) };`;

async function director(app: AppDriver) {
  return app.session.evalAsync<{ status: string; currentId: string; projects: Project[]; running: string[] }>(readyState);
}

async function openDirector(app: AppDriver) {
  await app.open('/director');
  await app.session.waitFor(async () => ((await app.session.execute<boolean>('return !!document.querySelector("[data-testid=director-page]")')) ? true : undefined), {
    what: 'the Director Desk page',
    timeoutMs: 30000,
  });
  await director(app);
}

const clickButton = (app: AppDriver, text: string) =>
  app.session.execute<boolean>(
    `const b = [...document.querySelectorAll('button')].find((x) => (x.textContent.trim() === arguments[0] || x.getAttribute('aria-label') === arguments[0]) && !x.disabled);
     if (!b) return false; b.click(); return true;`,
    [text],
  );

const clickCss = (app: AppDriver, css: string) =>
  app.session.execute<boolean>(`const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;`, [css]);

async function waitForShot(app: AppDriver, projectId: string, shotId: string, test: (s: Shot) => boolean, what: string) {
  return app.session.waitFor(
    async () => {
      const { projects } = await director(app);
      const shot = projects.find((p) => p.id === projectId)?.shots.find((s) => s.id === shotId);
      return shot && test(shot) ? shot : undefined;
    },
    { what, timeoutMs: 90000, intervalMs: 250 },
  );
}

/** Writes what is pending and closes the window as its close button does. */
async function closeWindow(app: AppDriver) {
  // With nothing left to write the window can go before the driver hears back: that is the close.
  await app.session
    .execute(`void window.__VELMORA_BRIDGE__.invoke('plugin:test|close_window', {}); return null;`)
    .catch((error: Error) => {
      if (!/crash or hang|unknown error|invalid session/.test(`${error.name} ${error.message}`)) throw error;
    });
  await app.waitForWindowGone();
  await app.close();
}

const toasts = (app: AppDriver) => app.session.execute<string[]>(`return [...document.querySelectorAll('.ant-message-notice')].map((e) => e.textContent);`);

describe('Director Desk', () => {
  let kit: Kit;
  let home: string;
  let app: AppDriver;
  let gateway: string;
  const video = new VideoService();

  async function launch() {
    app = await AppDriver.launch({ home, signedIn: { kit } });
    gateway = kit.url(app.account!.gatewayPath);
    await openDirector(app);
    await useAccountChannel(app, gateway);
  }
  async function restart() {
    await closeWindow(app);
    await launch();
  }

  beforeAll(async () => {
    kit = await startKit({ origins: 2, modules: [video] });
    home = makeProfile('director');
    await launch();
  });
  afterEach(async () => {
    await app.session.execute(`window.__velmoraE2E.aiConfigStore?.getState().setConfigDialogOpen(false); return true;`);
  });
  afterAll(async () => {
    await app?.close();
    await kit?.close();
  });

  it('makes three videos from three shots; after a restart they play and My Assets holds three', async () => {
    video.setScript({ pendingPolls: 1 });
    await clickButton(app, '添加镜头');
    await clickButton(app, '添加镜头');
    const { currentId } = await director(app);
    const project = (await director(app)).projects.find((p) => p.id === currentId)!;
    expect(project.shots).toHaveLength(3);
    for (const shot of project.shots) {
      await clickCss(app, `[data-shot-row="${shot.id}"]`);
      await app.session.waitFor(async () => ((await clickCss(app, `[data-director-shot-form="${shot.id}"] [data-generate-shot]`)) ? true : undefined), { what: 'the shot form' });
    }
    for (const shot of project.shots) await waitForShot(app, currentId, shot.id, (s) => s.status === 'success', `shot ${shot.title} to finish`);
    expect(kit.requests({ path: '/v1/videos/generations' }).length + kit.requests({ path: '/v1/videos' }).length).toBe(3);
    await app.session.waitFor(async () => ((await app.session.execute<boolean>('return !!document.querySelector("[data-shot-output] video")')) ? true : undefined), { what: 'the output player' });
    await app.screenshot('director-desk');

    await restart();
    const after = (await director(app)).projects.find((p) => p.id === currentId)!;
    expect(after.shots.map((s) => s.status)).toEqual(['success', 'success', 'success']);
    for (const shot of after.shots) {
      await clickCss(app, `[data-shot-row="${shot.id}"]`);
      const state = await app.session.waitFor(
        async () =>
          app.session.execute<number | null>(
            `const v = document.querySelector('[data-director-shot-form="' + arguments[0] + '"] [data-shot-output] video'); return v && v.readyState >= 1 ? v.readyState : null;`,
            [shot.id],
          ),
        { what: `the video of ${shot.title} to load`, timeoutMs: 20000 },
      );
      expect(state).toBeGreaterThanOrEqual(1);
    }
    const assets = await app.session.evalAsync<number>(`
      const store = window.__velmoraE2E.media.AssetStore;
      await new Promise((r) => { const t = () => store.getState().hydrated ? r() : setTimeout(t, 20); t(); });
      return store.getState().assets.filter((a) => a.source === 'Velmora导演台').length;`);
    expect(assets).toBe(3);
  });

  it.each([
    ['another project is chosen', 'switch'],
    ['the page is left', 'leave'],
  ])('keeps a result in its own project when %s before the kit answers', async (_name, move) => {
    video.setScript({ pendingPolls: 1 });
    const before = (await director(app)).currentId;
    expect(await clickButton(app, '新建')).toBe(true);
    const first = await app.session.waitFor(async () => {
      const id = (await director(app)).currentId;
      return id !== before ? id : undefined;
    }, { what: 'the first new project' }) as string;
    expect(await clickButton(app, '新建')).toBe(true);
    const other = await app.session.waitFor(async () => {
      const id = (await director(app)).currentId;
      return id !== first ? id : undefined;
    }, { what: 'the second new project' }) as string;
    await clickCss(app, `[data-project-entry="${first}"]`);
    await app.session.waitFor(async () => ((await director(app)).currentId === first ? true : undefined), { what: 'the first project to show' });
    const shotId = (await director(app)).projects.find((p) => p.id === first)!.shots[0].id;
    await clickCss(app, `[data-director-shot-form="${shotId}"] [data-generate-shot]`);
    await kit.waitForRequest((r) => r.path.startsWith('/v1/videos'), { until: 'headers', timeoutMs: 15000 });
    if (move === 'switch') await clickCss(app, `[data-project-entry="${other}"]`);
    else await app.session.execute(`window.__velmoraE2E.router.navigate('/'); return true;`);
    await waitForShot(app, first, shotId, (s) => s.status === 'success', 'the first project to get its video');
    await restart();
    const { projects } = await director(app);
    expect(projects.find((p) => p.id === first)!.shots[0]).toMatchObject({ status: 'success', output: { storageKey: expect.stringMatching(/^video:/) } });
    expect(projects.find((p) => p.id === other)!.shots[0].status).toBe('idle');
    expect(projects.find((p) => p.id === other)!.shots[0].output).toBeUndefined();
  });

  it('opens the settings without the continue prompt and no toast when not configured', async () => {
    await app.session.execute(`const s = window.__velmoraE2E.aiConfigStore;
      s.setState((st) => ({ config: { ...st.config, channels: st.config.channels.map((c) => ({ ...c, apiKey: '', apiKeys: [] })) } })); return true;`);
    const before = (await toasts(app)).length;
    await clickCss(app, '[data-generate-shot]');
    const dialog = await app.session.waitFor(
      async () => app.session.execute<{ open: boolean; prompt: boolean } | null>(`const s = window.__velmoraE2E.aiConfigStore.getState(); return s.isConfigOpen ? { open: true, prompt: s.shouldPromptContinue } : null;`),
      { what: 'the settings dialog' },
    );
    expect(dialog).toEqual({ open: true, prompt: false });
    expect((await toasts(app)).length).toBe(before);
    const { running } = await director(app);
    expect(running).toEqual([]);
    // The next cases need the account's keys again.
    await restart();
  });

  it('keeps text typed right before the window closes', async () => {
    const { currentId, projects } = await director(app);
    const shotId = projects.find((p) => p.id === currentId)!.shots[0].id;
    const field = await app.session.findElement('textarea[aria-label="画面描述"]');
    await app.session.sendKeys(field, '雨夜的霓虹街口');
    await app.session.waitFor(async () => ((await director(app)).projects.find((p) => p.id === currentId)?.shots[0].visual === '雨夜的霓虹街口' ? true : undefined), { what: 'the typed text in the store' });
    await restart();
    const shot = (await director(app)).projects.find((p) => p.id === currentId)!.shots.find((s) => s.id === shotId)!;
    expect(shot.visual).toBe('雨夜的霓虹街口');
  });

  it('exports the project as 2-space JSON in the field order, without media', async () => {
    expect(await clickButton(app, '新建')).toBe(true);
    await app.session.execute(`window.__velmoraE2E.directorStore.edit((p) => ({ ...p, title: '导出测试' })); return true;`);
    await clickButton(app, '导出');
    const file = join(home, 'Downloads', '导出测试.json');
    await app.session.waitFor(async () => (existsSync(file) ? true : undefined), { what: 'the exported file' });
    await app.session.waitFor(async () => ((await toasts(app)).includes('已导出到下载文件夹') ? true : undefined), { what: 'the export notice' });
    const script = `import json, sys
text = open(sys.argv[1], encoding='utf-8').read()
data = json.loads(text)
print(json.dumps({'keys': list(data.keys()), 'shot': list(data['shots'][0].keys()), 'indented': text == json.dumps(data, indent=2, ensure_ascii=False), 'media': 'data:' in text}))`;
    const checked = JSON.parse(execFileSync('python3', ['-c', script, file], { encoding: 'utf8' }));
    expect(checked).toEqual({
      keys: ['id', 'title', 'description', 'platform', 'shots', 'createdAt', 'updatedAt'],
      shot: ['id', 'title', 'scene', 'shotType', 'duration', 'camera', 'action', 'visual', 'dialogue', 'sound', 'prompt', 'status'],
      indented: true,
      media: false,
    });
  });
});
