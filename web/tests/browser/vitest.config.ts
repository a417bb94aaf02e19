import { defineConfig } from 'vitest/config';

// Browser tests: the built page served on 127.0.0.1, driven in Debian's Chromium.
export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['**/*.browser.test.ts'],
    environment: 'node',
    // Generous for a busy machine, where starting a browser or the editor alone
    // can take most of a minute; a hung test still fails, only later.
    testTimeout: 300_000,
    hookTimeout: 180_000,
    teardownTimeout: 60_000,
    // expect.poll gives up after one second unless told otherwise.
    expect: { poll: { timeout: 30_000 } },
    fileParallelism: false,
  },
});
