import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('.', import.meta.url));
// node_modules may be a link to a shared install outside the repository.
const modulesRoot = realpathSync(fileURLToPath(new URL('./node_modules', import.meta.url)));
const uiRoot = fileURLToPath(new URL('./ui', import.meta.url));

// The widget set's styles as a static sheet made at build time (scripts/antd-styles.tsx), so
// the first render generates and injects none of them.
function antdStaticStyles(): Plugin {
  const id = 'virtual:antd-styles.css';
  const file = fileURLToPath(new URL('./.cache/antd-styles.css', import.meta.url));
  let made = false;
  return {
    name: 'antd-static-styles',
    resolveId(source) {
      if (source !== id) return undefined;
      if (!made) {
        mkdirSync(fileURLToPath(new URL('./.cache', import.meta.url)), { recursive: true });
        // Production hashes: the page's build and this sheet must name the same classes.
        execFileSync(process.execPath, ['--import', 'tsx', 'scripts/antd-styles.tsx', file], {
          cwd: repoRoot,
          env: { ...process.env, NODE_ENV: 'production' },
          stdio: ['ignore', 'ignore', 'inherit'],
        });
        made = true;
      }
      return file;
    },
  };
}

export default defineConfig({
  root: uiRoot,
  publicDir: 'public',
  base: '/',
  plugins: [react(), antdStaticStyles()],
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
