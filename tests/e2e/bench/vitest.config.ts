import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Benchmarks print figures; they assert nothing about speed.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../../..', import.meta.url)),
    include: ['tests/e2e/bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 120_000,
    pool: 'forks',
    fileParallelism: false,
  },
});
