import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The floor page of the desktop start-up benchmark (bench/startup-floor),
// built into build/startup-floor/dist and embedded in an executable of its
// own by scripts/bench.sh. Its own imports of React resolve to the front
// end's packages.
const modules = resolve(import.meta.dirname, 'node_modules');
export default defineConfig({
  root: resolve(import.meta.dirname, '../bench/startup-floor'),
  base: './',
  publicDir: resolve(import.meta.dirname, 'public'),
  plugins: [react()],
  resolve: { alias: [{ find: /^(react|react-dom)(\/.*)?$/, replacement: `${modules}/$1$2` }] },
  build: {
    outDir: resolve(import.meta.dirname, '../build/startup-floor/dist'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
});
