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
    include: ['src/**/*.test.{ts,tsx}', 'tests/unit/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
