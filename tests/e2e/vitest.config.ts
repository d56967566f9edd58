import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    // Bounds on cases that wait for states: a machine busy with more than the suite (other
    // builds and windows beside two cores) has taken longer than a minute to start a window.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    // Each file drives its own windows; two at once keeps the run short without starving Xvfb
    // and the web views' own threads.
    maxConcurrency: 1,
    fileParallelism: true,
    poolOptions: { forks: { maxForks: 2, minForks: 1 } },
    // A real window on a shared machine now and then misses a driver's timing (a case that
    // passes alone): one more try, and the report still names every case that needed it.
    retry: 1,
    pool: 'forks',
  },
});
