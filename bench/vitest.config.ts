import { defineConfig } from 'vitest/config';

// Benchmarks are plain test files that print their own ratio tables; they are
// run on demand (scripts/bench.sh), never as part of the test suite.
export default defineConfig({
  root: __dirname,
  test: {
    include: ['**/*.bench.ts'],
    exclude: ['**/node_modules/**'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});
