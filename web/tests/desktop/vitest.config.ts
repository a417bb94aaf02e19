import { defineConfig } from 'vitest/config';

// Desktop tests drive the real executable; run under an X server (xvfb-run).
export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['**/*.desktop.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
