// Canvas drawing in headless Chromium on the canvas test page: time to the
// first painted frame of projects with growing numbers of task nodes and
// wires, and frame times while panning, zooming and dragging one node. Every
// figure is set against a 50-node project measured in the same run, so a ratio
// that climbs faster than the node count points at work that grows with the
// whole graph. Nothing is asserted.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { browserSession } from '../web/tests/browser/harness';
import { closeCanvases, dragBy, openCanvas, TEST_PAGES, type OpenCanvas } from '../web/tests/browser/canvasHarness';
import { frameTimes, pan, zoom, type FrameTimes } from './frames';
import { ms, ratio } from './generators';

type Page = OpenCanvas['page'];

const BASELINE = 50;
const SIZES = [BASELINE, 500, 2_000, 5_000];
const WEB = resolve(import.meta.dirname, '../web');

beforeAll(() => {
  execFileSync('npx', ['vite', 'build', '--config', 'tests/browser/pages/vite.config.ts', '--logLevel', 'warn'], { cwd: WEB, stdio: 'inherit' });
}, 120_000);

const session = browserSession(TEST_PAGES);

// After hooks run last-registered first: the pages close before the browser.
afterAll(closeCanvases);

async function dragOneNode(page: Page): Promise<void> {
  const box = await page.locator('.react-flow__node[data-id="n1"]').boundingBox();
  if (!box) throw new Error('node n1 is not drawn');
  await dragBy(page, { x: box.x + 60, y: box.y + 20 }, { x: 260, y: 180 }, 40);
}

interface Measured {
  firstPaint: number;
  pan: FrameTimes;
  zoom: FrameTimes;
  drag: FrameTimes;
}

async function measure(count: number): Promise<Measured> {
  const { page, errors } = await openCanvas(session.browser, session.site.url, `fixture=grid&count=${count}`);
  const firstPaint = await page.evaluate(() => window.__canvas.firstPaint!);
  // A working view at 100 % over the first rows, as after zooming in to edit.
  await page.evaluate(() => window.__canvas.setViewport({ x: 40, y: 80, zoom: 1 }));
  await page.waitForTimeout(100);
  const result = {
    firstPaint,
    pan: await frameTimes(page, () => pan(page, { x: 900, y: 500 })),
    zoom: await frameTimes(page, () => zoom(page, { x: 720, y: 450 })),
    drag: await frameTimes(page, () => dragOneNode(page)),
  };
  if (errors.length > 0) throw new Error(`page errors at ${count} nodes: ${errors.join('; ')}`);
  await closeCanvases();
  return result;
}


it('canvas drawing and interaction against a 50-node project', async () => {
  await measure(BASELINE); // warm-up: the browser's first page compiles the bundle
  const results = new Map<number, Measured>();
  for (const count of SIZES) results.set(count, await measure(count));
  const base = results.get(BASELINE)!;
  console.table(
    SIZES.map((count) => {
      const result = results.get(count)!;
      return {
        'nodes and wires': count,
        'first paint ms': ms(result.firstPaint),
        'first paint / 50': ratio(result.firstPaint, base.firstPaint),
        'pan median ms': ms(result.pan.median),
        'pan worst ms': ms(result.pan.worst),
        'zoom median ms': ms(result.zoom.median),
        'zoom worst ms': ms(result.zoom.worst),
        'drag median ms': ms(result.drag.median),
        'drag worst ms': ms(result.drag.worst),
        'drag worst / 50': ratio(result.drag.worst, base.drag.worst),
      };
    }),
  );
});
