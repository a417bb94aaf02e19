import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Relative base: the page is served from memory by the desktop host and from any
// folder by a static server, so no absolute asset paths.
export default defineConfig({
  base: './',
  plugins: [react()],
  server: { fs: { allow: ['..'] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'tests/structure/**/*.test.ts'],
    environment: 'node',
    // Sized for a busy machine: tests that start the test service or render a
    // page take far longer than the 5 s default there, and half the cores for
    // workers leaves room for the compiler and the service the workers wait on.
    testTimeout: 60_000,
    hookTimeout: 120_000,
    teardownTimeout: 60_000,
    // expect.poll gives up after one second unless told otherwise.
    expect: { poll: { timeout: 30_000 } },
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
  },
});
