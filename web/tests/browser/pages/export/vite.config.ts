import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The PNG export test page. The export browser test builds it into a folder of
// its own, so it needs no entry in the other test pages' build.
export default defineConfig({
  root: import.meta.dirname,
  base: './',
  plugins: [react()],
  logLevel: 'warn',
  build: { emptyOutDir: true, chunkSizeWarningLimit: 4096 },
});
