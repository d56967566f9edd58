// A profile's window with the settings dialog's WebDAV tab, driven as a user does, and the
// small library of projects, media, an asset and studio logs the WebDAV tests sync.
import { AppDriver, makeProfile } from '../app';
import { withoutSidePanel } from './canvas';
import { clickElement, exists, headerSettingsButton, modalsSettled, settingsButton, settingsTab, typeInto, waitForDialog } from './settingsDialog';

export const field = (name: string) => `[data-webdav-field="${name}"]`;
export const testButton = '[data-webdav-test]';
export const syncButton = '[data-webdav-sync]';
export const askTitle = '以明文发送密码？';
export const texts = {
  available: 'WebDAV 连接可用',
  authFailed: 'WebDAV 认证失败，请检查用户名、密码或应用密码',
  completed: /^同步完成：(\d+) 个画布，(\d+) 个资产，(\d+) 条记录，本次上传 (\d+) 个文件 (\S+)$/,
};
export const domains = ['canvas', 'assets', 'image-workbench', 'video-workbench'];

/** What a gate in the proxy holds until the test lets it go. */
export function gate() {
  let open!: () => void;
  const until = new Promise<void>((resolve) => (open = resolve));
  return { until, open };
}

/** `formatSyncBytes` as the toast shows it. */
export const syncBytes = (n: number) => (n < 1024 ? `${n}B` : n < 1024 * 1024 ? `${(n / 1024).toFixed(1)}KB` : `${(n / 1024 / 1024).toFixed(1)}MB`);

export interface Seeded {
  bytes: number;
  files: number;
}

/** One profile's window, its WebDAV tab and what it saw. */
export class Profile {
  constructor(readonly app: AppDriver) {}

  static async launch(name: string) {
    const app = await AppDriver.launch({ home: makeProfile(name), signedIn: true });
    await withoutSidePanel(app);
    const profile = new Profile(app);
    await profile.watch();
    return profile;
  }

  /** Records every toast and confirmation the page shows, however briefly. */
  async watch() {
    await this.app.session.execute(
      `if (window.__seen) return true;
       window.__seen = { toasts: [], confirms: [] };
       const note = (root) => {
         for (const el of root.querySelectorAll?.('.ant-message-notice') ?? []) {
           if (!el.__noted) { el.__noted = true; window.__seen.toasts.push(el.textContent.trim()); }
         }
         for (const el of root.querySelectorAll?.('.ant-modal-confirm-title') ?? []) {
           if (!el.__noted) { el.__noted = true; window.__seen.confirms.push(el.textContent.trim()); }
         }
       };
       new MutationObserver(() => note(document.body)).observe(document.body, { childList: true, subtree: true, characterData: true });
       return true;`,
    );
  }

  seen() {
    return this.app.session.execute<{ toasts: string[]; confirms: string[] }>('return window.__seen;');
  }

  async forget() {
    await this.app.session.execute('window.__seen.toasts = []; window.__seen.confirms = []; return true;');
  }

  /** The first toast recorded since the last `forget` that matches. */
  async toast(match: (text: string) => boolean, what: string, timeoutMs = 60_000): Promise<string> {
    return (await this.app.session.waitFor(async () => (await this.seen()).toasts.find(match), { what, timeoutMs }))!;
  }

  async openTab(from: 'header' | 'canvas' = 'header') {
    await clickElement(this.app, from === 'header' ? headerSettingsButton : settingsButton('[data-canvas-top-bar-right]'));
    await waitForDialog(this.app, 'channels');
    await clickElement(this.app, settingsTab('webdav'));
    await waitForDialog(this.app, 'webdav');
    await this.app.session.waitFor(
      () => this.app.session.execute<boolean>(`return !document.querySelector(arguments[0]).closest('.ant-input-affix-wrapper-disabled');`, [field('password')]),
      { what: 'the password field to be ready' },
    );
  }

  async fill(values: { url?: string; directory?: string; username?: string; password?: string }) {
    for (const [name, value] of Object.entries(values)) {
      await typeInto(this.app, field(name), value!);
      await this.app.session.waitFor(
        () => this.app.session.execute<boolean>('return window.__velmoraE2E.aiConfigStore.getState().webdav[arguments[0]] === arguments[1];', [name, value]),
        { what: `the ${name} to be stored` },
      );
    }
  }

  async share(share: { url: string; username: string; password: string }, directory: string) {
    await this.fill({ url: share.url, directory, username: share.username, password: share.password });
  }

  /** Presses Test or Sync; with credentials on http, answers the question. */
  async press(button: string, answer: 'send' | 'cancel' | 'none' = 'send') {
    await this.forget();
    await clickElement(this.app, button);
    if (answer === 'none') return;
    const ok = answer === 'send' ? '[data-webdav-plain-http-ok]' : '[data-webdav-plain-http-cancel]';
    await this.app.session.waitFor(() => exists(this.app, `.ant-modal-confirm ${ok}`), { what: 'the plain-http question' });
    await modalsSettled(this.app);
    await clickElement(this.app, `.ant-modal-confirm ${ok}`);
    await this.app.session.waitFor(async () => !(await exists(this.app, '.ant-modal-confirm')), { what: 'the question to close' });
  }

  /** A sync through the tab, to its success toast; its counts. */
  async sync() {
    await this.press(syncButton);
    const text = await this.toast((t) => texts.completed.test(t) || t.includes('失败') || t.includes('WebDAV'), 'the sync toast');
    const counts = texts.completed.exec(text);
    if (!counts) throw new Error(`the sync failed: ${text}`);
    await this.idle();
    return { projects: Number(counts[1]), assets: Number(counts[2]), records: Number(counts[3]), files: Number(counts[4]), bytes: counts[5] };
  }

  /** Both buttons back from busy. */
  idle() {
    return this.app.session.waitFor(
      () =>
        this.app.session.execute<boolean>(
          `return [...document.querySelectorAll('[data-webdav-test], [data-webdav-sync]')].every((b) => !b.classList.contains('ant-btn-loading'));`,
        ),
      { what: 'the buttons to be idle', timeoutMs: 60_000 },
    );
  }

  button(css: string) {
    return this.app.session.execute<{ disabled: boolean; loading: boolean; text: string }>(
      `const b = document.querySelector(arguments[0]);
       return { disabled: b.disabled, loading: b.classList.contains('ant-btn-loading'), text: b.textContent.trim() };`,
      [css],
    );
  }

  stage() {
    return this.app.session.execute<string>(`return document.querySelector('[data-webdav-stage]').textContent;`);
  }

  rows() {
    return this.app.session.execute<{ domain: string; status: string; stage: string; label: string }[]>(
      `return [...document.querySelectorAll('[data-webdav-domain]')].map((li) => ({ domain: li.dataset.webdavDomain, status: li.dataset.status,
         stage: li.querySelector('[data-webdav-domain-stage]').textContent, label: li.querySelector('span').textContent }));`,
    );
  }

  lastSynced() {
    return this.app.session.execute<{ stored: string; shown: string }>(
      `return { stored: window.__velmoraE2E.aiConfigStore.getState().webdav.lastSyncedAt, shown: document.querySelector('[data-webdav-last-synced]').textContent };`,
    );
  }

  /** Projects as the store holds them: id, title and the first text node's content. */
  projects() {
    return this.app.session.execute<{ id: string; title: string; text: string }[]>(
      `return window.__velmoraE2E.canvasStore.getState().projects.map((p) => ({ id: p.id, title: p.title,
         text: String(p.nodes.find((n) => n.type === 'text')?.metadata?.content ?? '') })).sort((a, b) => a.id.localeCompare(b.id));`,
    );
  }

  edit(id: string, patch: { title?: string; text?: string }) {
    return this.app.session.execute(
      `const [id, patch] = arguments; const store = window.__velmoraE2E.canvasStore.getState();
       const p = store.projects.find((x) => x.id === id);
       const nodes = patch.text === undefined ? p.nodes : p.nodes.map((n) => n.type === 'text' ? { ...n, metadata: { ...n.metadata, content: patch.text } } : n);
       store.updateProject(id, { ...(patch.title === undefined ? {} : { title: patch.title }), nodes });
       return true;`,
      [id, patch],
    );
  }

  /** Each stored blob's size by key. */
  blobSizes(keys: string[]) {
    return this.app.session.evalAsync<Record<string, number>>(
      `const m = window.__velmoraE2E.media; const out = {};
       for (const key of args[0]) {
         const blob = key.startsWith('image:') ? await m.ImageStore.getImageBlob(key) : await m.MediaStore.getMediaBlob(key);
         out[key] = blob ? blob.size : -1;
       }
       return out;`,
      [keys],
    );
  }

  logs() {
    return this.app.session.evalAsync<{ image: string[]; video: string[] }>(
      `const s = window.__velmoraE2E.webdavSync;
       return { image: (await s.imageLogStore.getAll()).map((l) => l.id), video: (await s.videoLogStore.getAll()).map((l) => l.id) };`,
    );
  }

  close() {
    return this.app.close();
  }
}

/** Media every seeded profile holds, by storage key. */
export const seededKeys = ['image:wd-p1', 'video:wd-p4', 'image:wd-a1', 'image:wd-l1', 'video:wd-l2'];

/** Four projects (text nodes, an image and a video), an image asset, one log of each studio. */
export async function seed(p: Profile): Promise<Seeded> {
  return p.app.session.evalAsync<Seeded>(
    `const m = window.__velmoraE2E.media;
     for (let i = 0; i < 4800 && !(m.AssetStore.getState().hydrated && m.CanvasStore.getState().hydrated); i++) await new Promise((r) => setTimeout(r, 25));
     const picture = (colour, w, h) => {
       const c = document.createElement('canvas'); c.width = w; c.height = h;
       const g = c.getContext('2d'); g.fillStyle = colour; g.fillRect(0, 0, w, h); g.fillStyle = '#fff'; g.fillRect(4, 4, w / 3, h / 3);
       return new Promise((r) => c.toBlob(r, 'image/png'));
     };
     const bytes = (n, seed) => { const b = new Uint8Array(n); for (let i = 0; i < n; i++) b[i] = (i * 31 + seed) & 255; return b; };
     const blobs = {
       'image:wd-p1': await picture('#e11d48', 96, 64),
       'video:wd-p4': new Blob([bytes(40000, 1)], { type: 'video/mp4' }),
       'image:wd-a1': await picture('#16a34a', 80, 80),
       'image:wd-l1': await picture('#2563eb', 64, 64),
       'video:wd-l2': new Blob([bytes(25000, 2)], { type: 'video/mp4' }),
     };
     for (const [key, blob] of Object.entries(blobs)) {
       if (key.startsWith('image:')) await m.ImageStore.setImageBlob(key, blob); else await m.MediaStore.setMediaBlob(key, blob);
     }
     const at = (n) => new Date(Date.UTC(2026, 0, 1 + n)).toISOString();
     const text = (id, content, x) => ({ id, type: 'text', title: id, position: { x, y: 200 }, width: 340, height: 240, metadata: { status: 'idle', content } });
     const project = (id, title, nodes, n) => ({ id, title, createdAt: at(0), updatedAt: at(n), nodes, connections: [], chatSessions: [], activeChatId: null,
       backgroundMode: 'lines', showImageInfo: false, viewport: { x: 0, y: 0, k: 1 } });
     m.CanvasStore.getState().replaceProjects([
       project('wd-p1', 'shared', [text('t1', 'start one', 200), { id: 'i1', type: 'image', title: 'i1', position: { x: 700, y: 200 }, width: 340, height: 240,
         metadata: { status: 'success', content: '', storageKey: 'image:wd-p1', mimeType: 'image/png' } }], 4),
       project('wd-p2', 'second', [text('t2', 'start two', 200), text('t2b', 'other', 700)], 3),
       project('wd-p3', 'third', [text('t3', 'start three', 200)], 2),
       project('wd-p4', 'fourth', [text('t4', 'start four', 200), { id: 'v4', type: 'video', title: 'v4', position: { x: 700, y: 200 }, width: 340, height: 240,
         metadata: { status: 'success', content: '', storageKey: 'video:wd-p4', mimeType: 'video/mp4' } }], 1),
     ]);
     m.AssetStore.getState().replaceAssets([{ id: 'wd-a1', kind: 'image', title: 'green square', coverUrl: '', tags: ['sync'], source: 'Canvas',
       data: { dataUrl: '', storageKey: 'image:wd-a1', width: 80, height: 80, bytes: blobs['image:wd-a1'].size, mimeType: 'image/png' }, createdAt: at(1), updatedAt: at(1) }]);
     await window.__velmoraE2E.canvasStoreStorage.flush();
     const s = window.__velmoraE2E.webdavSync;
     const common = (id, createdAt) => ({ id, createdAt, title: 'log ' + id, prompt: 'a prompt ' + id, time: '', model: 'c::m', references: [], durationMs: 10, size: '1:1' });
     await s.imageLogStore.replaceAll([{ ...common('wd-il1', 1767225600000), config: { model: 'c::m', imageModel: 'm', quality: 'auto', size: '1:1', count: '1' },
       successCount: 1, failCount: 0, imageCount: 1, quality: 'auto', status: 'success', thumbnails: [],
       images: [{ id: 'g1', dataUrl: '', storageKey: 'image:wd-l1', durationMs: 10, width: 64, height: 64, bytes: blobs['image:wd-l1'].size, mimeType: 'image/png' }] }]);
     await s.videoLogStore.replaceAll([{ ...common('wd-vl1', 1767225700000), config: { model: 'c::m', videoModel: 'm', size: '16:9', vquality: '720p', videoSeconds: '5',
       videoGenerateAudio: 'false', videoWatermark: 'false' }, resolution: '720p', seconds: '5', status: 'success',
       video: { id: 'v1', url: '', storageKey: 'video:wd-l2', durationMs: 10, width: 64, height: 48, bytes: 25000, mimeType: 'video/mp4' } }]);
     return { bytes: Object.values(blobs).reduce((n, b) => n + b.size, 0), files: Object.keys(blobs).length };`,
  );
}

