import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Test pages for the browser tests and the canvas benchmark, built into
// web/dist-test. Relative base, so the harness can serve the folder from anywhere.
export default defineConfig({
  root: import.meta.dirname,
  base: './',
  plugins: [react()],
  build: {
    outDir: resolve(import.meta.dirname, '../../../dist-test'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, 'index.html'),
        canvas: resolve(import.meta.dirname, 'canvas.html'),
        cloud: resolve(import.meta.dirname, 'cloud.html'),
        telemetry: resolve(import.meta.dirname, 'telemetry.html'),
        hang: resolve(import.meta.dirname, 'hang.html'),
        leave: resolve(import.meta.dirname, 'leave.html'),
        pictures: resolve(import.meta.dirname, 'pictures.html'),
      },
    },
  },
});
