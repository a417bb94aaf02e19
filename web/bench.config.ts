import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';

// Benchmarks live in ../bench as plain test files that print their own ratio
// tables; they run on demand (scripts/bench.sh), never as part of the suite.
export default defineConfig({
  root: resolve(import.meta.dirname, '../bench'),
  test: {
    include: ['**/*.bench.ts'],
    exclude: ['**/node_modules/**'],
    environment: 'node',
    testTimeout: 600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});
