import { defineConfig } from 'vitest/config';

// Pictures of the built page, not tests: run by scripts/screenshot.sh.
export default defineConfig({
  root: import.meta.dirname,
  test: {
    include: ['**/*.shots.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
