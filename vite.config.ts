import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('.', import.meta.url));
// node_modules may be a link to a shared install outside the repository.
const modulesRoot = realpathSync(fileURLToPath(new URL('./node_modules', import.meta.url)));
const uiRoot = fileURLToPath(new URL('./ui', import.meta.url));

// The widget set's styles as a static sheet made at build time (scripts/antd-styles.tsx), so
// the first render generates and injects none of them. The build links it from the page as a
// sheet that does not hold the first paint back (the page's code waits for it before mounting);
// the development server imports it.
function antdStaticStyles(): Plugin {
  const id = 'virtual:antd-styles.css';
  const file = fileURLToPath(new URL('./.cache/antd-styles.css', import.meta.url));
  let made = false;
  let emitted = '';
  const make = () => {
    if (made) return;
    mkdirSync(fileURLToPath(new URL('./.cache', import.meta.url)), { recursive: true });
    // Production hashes: the page's build and this sheet must name the same classes.
    execFileSync(process.execPath, ['--import', 'tsx', 'scripts/antd-styles.tsx', file], {
      cwd: repoRoot,
      env: { ...process.env, NODE_ENV: 'production' },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    made = true;
  };
  return {
    name: 'antd-static-styles',
    resolveId(source) {
      if (source !== id) return undefined;
      make();
      return file;
    },
    buildStart() {
      if (this.meta.watchMode) return;
      make();
      const ref = this.emitFile({ type: 'asset', name: 'widgets.css', source: readFileSync(file, 'utf8') });
      emitted = ref;
    },
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        if (!emitted || !ctx.bundle) return html;
        const name = Object.values(ctx.bundle).find((c) => c.type === 'asset' && c.names?.includes('widgets.css'))?.fileName;
        if (!name) return html;
        // Print media: fetched and parsed beside the page's code, applied by it before it mounts.
        // Ahead of the page's own sheet, which must win ties with it as it did when imported.
        const link = `<link rel="stylesheet" id="widget-styles" media="print" href="/${name}">`;
        const own = html.indexOf('<link rel="stylesheet"');
        return own < 0 ? html.replace('</head>', `  ${link}\n  </head>`) : `${html.slice(0, own)}${link}\n    ${html.slice(own)}`;
      },
    },
  };
}

// The sign-in page as static markup in the document, with the widget styles it needs inline
// (scripts/prerender-sign-in.tsx), so the window's first paint can be the form itself rather
// than a waiting screen; the document's start script picks which (ui/index.html).
function signInFirstPaint(): Plugin {
  const file = fileURLToPath(new URL('./.cache/sign-in.json', import.meta.url));
  return {
    name: 'sign-in-first-paint',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        mkdirSync(fileURLToPath(new URL('./.cache', import.meta.url)), { recursive: true });
        execFileSync(process.execPath, ['--import', 'tsx', 'scripts/prerender-sign-in.tsx', file], {
          cwd: repoRoot,
          env: { ...process.env, NODE_ENV: 'production' },
          // The page's stores complain about the missing browser; only a failure is worth showing.
          stdio: ['ignore', 'ignore', 'pipe'],
        });
        const { dark, light, css } = JSON.parse(readFileSync(file, 'utf8')) as Record<'dark' | 'light' | 'css', string>;
        const own = html.indexOf('<link rel="stylesheet" crossorigin');
        if (own < 0) throw new Error('the page has no style sheet to put the sign-in styles before');
        // Ahead of the page's own sheet, as the widget set's styles are.
        const withStyles = `${html.slice(0, own)}<style id="sign-in-styles">${css}</style>\n    ${html.slice(own)}`;
        const forms = `<template id="sign-in-dark">${dark}</template>\n    <template id="sign-in-light">${light}</template>`;
        return withStyles.replace('<!-- static sign-in form -->', () => forms);
      },
    },
  };
}

// The widget set observes sizes through a polyfill; the web view has the platform's own
// ResizeObserver, so the build hands that over and the first chunk carries no copy of it.
function platformResizeObserver(): Plugin {
  const id = '\0platform-resize-observer';
  return {
    name: 'platform-resize-observer',
    apply: 'build',
    enforce: 'pre',
    resolveId: (source) => (source === 'resize-observer-polyfill' ? id : undefined),
    load: (loaded) => (loaded === id ? 'export default window.ResizeObserver;' : undefined),
  };
}

// The widget sheet as print media, so it does not hold the first paint back (the page's code
// applies it before mounting), ahead of the page's own sheet, which must win ties with it.
const widgetLink = (href: string) =>
  `const w = document.createElement('link'); w.rel = 'stylesheet'; w.id = 'widget-styles'; w.media = 'print'; w.href = ${JSON.stringify(href)};`;

// Fetched at once for a start on the waiting screen. With the static sign-in form on screen,
// nothing is fetched or run until the window has presented the form (two frames): the user can
// type into it meanwhile, and the page's code takes it over once it has run.
const earlyFetch = (src: string, widgets: string | undefined) =>
  `(function () {` +
  `if (document.documentElement.dataset.start === 'sign-in') return;` +
  `const here = document.currentScript;` +
  `const p = document.createElement('link'); p.rel = 'modulepreload'; p.href = ${JSON.stringify(src)}; here.before(p);` +
  (widgets ? `${widgetLink(widgets)} here.before(w);` : '') +
  `})();`;

const bootAfterFirstFrame = (src: string, widgets: string | undefined) =>
  `requestAnimationFrame(() => {` +
  `const boot = () => {` +
  (widgets ? `if (!document.getElementById('widget-styles')) { ${widgetLink(widgets)} const at = document.getElementById('sign-in-styles'); if (at) at.before(w); else document.head.append(w); }` : '') +
  `const w = document.getElementById('widget-styles');` +
  `if (w) { if (w.sheet) w.media = 'all'; else w.addEventListener('load', () => { w.media = 'all'; }, { once: true }); }` +
  `setTimeout(() => { performance.mark('entry start'); import(${JSON.stringify(src)}); });` +
  `};` +
  `if (document.querySelector('#root > [data-static-sign-in]')) requestAnimationFrame(boot); else boot();` +
  `});`;

// The entry runs after the first frame: evaluating it holds the main thread for a few hundred
// ms, and the web view would paint the first screen only after that.
function entryOffLoadPath(): Plugin {
  return {
    name: 'entry-off-load-path',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const widgetTag = /<link rel="stylesheet" id="widget-styles" media="print" href="([^"]+)">\n?\s*/.exec(html);
        const widgets = widgetTag?.[1];
        const page = widgetTag ? html.replace(widgetTag[0], '') : html;
        return page.replace(/<script type="module" crossorigin src="([^"]+)"><\/script>/, (_m, src: string) =>
          // The widget sheet applies at the boot's frame too, so the page's code finds it in
          // effect when it has run instead of a frame later.
          `<script>${earlyFetch(src, widgets)}</script>\n    <script type="module">${bootAfterFirstFrame(src, widgets)}</script>`);
      },
    },
  };
}

export default defineConfig({
  root: uiRoot,
  publicDir: 'public',
  base: '/',
  plugins: [react(), platformResizeObserver(), antdStaticStyles(), signInFirstPaint(), entryOffLoadPath()],
  css: { postcss: repoRoot },
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    target: 'safari16',
    chunkSizeWarningLimit: 4096,
  },
  // The page imports deployment settings from config/ outside the page root.
  server: { port: 1420, strictPort: true, fs: { allow: [repoRoot, modulesRoot] } },
  test: {
    root: repoRoot,
    // Page tests render the whole widget set in jsdom, and the kit tests make real round trips:
    // seconds each on a busy machine, so a slow case is told apart from a hung one later.
    testTimeout: 20_000,
    projects: [
      {
        extends: true,
        test: {
          name: 'node',
          environment: 'node',
          include: ['ui/**/*.test.{ts,tsx}', 'tests/unit/**/*.test.ts'],
          exclude: ['ui/**/*.dom.test.{ts,tsx}', '**/node_modules/**'],
          setupFiles: ['fake-indexeddb/auto'],
        },
      },
      {
        extends: true,
        test: {
          name: 'dom',
          environment: 'jsdom',
          include: ['ui/**/*.dom.test.{ts,tsx}'],
          setupFiles: ['ui/test-setup/dom.ts'],
        },
      },
    ],
  },
});
