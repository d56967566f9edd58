import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { realpathSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const repoRoot = fileURLToPath(new URL('.', import.meta.url));
// node_modules may be a link to a shared install outside the repository.
const modulesRoot = realpathSync(fileURLToPath(new URL('./node_modules', import.meta.url)));
const uiRoot = fileURLToPath(new URL('./ui', import.meta.url));

export default defineConfig({
  root: uiRoot,
  publicDir: 'public',
  base: '/',
  plugins: [react()],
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
