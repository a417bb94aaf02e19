import { defineConfig } from 'vitest/config';

// Desktop tests drive the real executable; run under an X server (xvfb-run).
export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['**/*.desktop.test.ts'],
    environment: 'node',
    // Generous for a busy machine, where starting a browser or the editor alone
    // can take most of a minute; a hung test still fails, only later.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    teardownTimeout: 60_000,
    // expect.poll gives up after one second unless told otherwise.
    expect: { poll: { timeout: 30_000 } },
    fileParallelism: false,
  },
});
