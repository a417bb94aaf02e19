import { defineConfig } from 'vitest/config';

// Browser tests: the built page served on 127.0.0.1, driven in Debian's Chromium.
export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['**/*.browser.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
