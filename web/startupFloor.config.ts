import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The floor page of the desktop start-up benchmark: the editor's own page
// shell (index.html) with bench/startup-floor/floor.tsx in place of the
// editor's entry, built into build/startup-floor/dist and embedded in an
// executable of its own by scripts/bench.sh. The floor's own imports of React
// resolve to the front end's packages.
const FLOOR = resolve(import.meta.dirname, '../bench/startup-floor/floor.tsx');
const modules = resolve(import.meta.dirname, 'node_modules');
export default defineConfig({
  root: import.meta.dirname,
  base: './',
  plugins: [
    {
      name: 'startup-floor-entry',
      enforce: 'pre',
      resolveId(source, importer) {
        return importer?.endsWith('index.html') && source.endsWith('src/main.tsx') ? FLOOR : null;
      },
    },
    react(),
  ],
  resolve: { alias: [{ find: /^(react|react-dom)(\/.*)?$/, replacement: `${modules}/$1$2` }] },
  build: {
    outDir: resolve(import.meta.dirname, '../build/startup-floor/dist'),
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
});
