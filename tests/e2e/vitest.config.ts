import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 90_000,
    hookTimeout: 60_000,
    // Each file drives its own windows; a few at once keeps the run short without starving Xvfb.
    maxConcurrency: 1,
    fileParallelism: true,
    poolOptions: { forks: { maxForks: 3, minForks: 1 } },
    pool: 'forks',
  },
});
