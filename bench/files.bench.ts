// Saving a 10 MB project and exporting a 500-node canvas, each against a
// floor measured in the same run:
// - the host's save_project, alone (validation, staged file, sync, rename)
//   and through the dispatcher as the window calls it (the request body in,
//   the reply out), against writing and syncing the same bytes, and the peak
//   memory of a 200 MB save, from the host's own benchmark program;
// - the front end's share of a save (the project prepared for writing and
//   serialised in the file layout) against writing and syncing the text from
//   Node;
// - the PNG export of a 500-node canvas in headless Chromium against a
//   50-node one.
// Not measured: handing the text across the web view's bridge to the host; a
// save runs inside the desktop window, which Node cannot time from outside
// without the key and file latencies swamping the figure. Nothing is asserted.
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, fsyncSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, it } from 'vitest';
import { projectForSaving } from '../web/src/app/actions/savedProject';
import { MAIN_LOCATION } from '../web/src/editing/locations';
import type { ProjectDocument } from '../web/src/model/records';
import { serializeProject } from '../web/src/model/write';
import { launch, serve, type Site } from '../web/tests/browser/harness';
import { gridProject, median, ms, ratio } from './generators';

const ROOT = resolve(import.meta.dirname, '..');
const WEB = join(ROOT, 'web');
const HOST_BENCH = join(ROOT, 'build/host/save_project_bench');
const TARGET_BYTES = 10 * 1024 * 1024;
const RUNS = 9;
const EXPORT_RUNS = 3;

const cleanups: (() => unknown)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});


async function medianMs(runs: number, fn: () => unknown): Promise<number> {
  const times: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const started = performance.now();
    await fn();
    times.push(performance.now() - started);
  }
  return median(times);
}

/** The grid project whose file text is about `bytes` long. */
function projectOfSize(bytes: number): ProjectDocument {
  const perNode = serializeProject(gridProject(1000), true).length / 1000;
  return gridProject(Math.ceil(bytes / perNode));
}

function writeAndSync(path: string, bytes: Buffer): void {
  const fd = openSync(path, 'w', 0o600);
  try {
    for (let done = 0; done < bytes.length; ) done += writeSync(fd, bytes, done);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
}

it('save_project in the host against copy and sync of the same 10 MB', () => {
  if (!existsSync(join(ROOT, 'build'))) {
    console.log('no host build folder: run scripts/build.sh first; the host figure is left out');
    return;
  }
  execFileSync('cmake', ['--build', 'build', '--target', 'save_project_bench', '-j8'], { cwd: ROOT, stdio: 'ignore' });
  console.log(execFileSync(HOST_BENCH, { encoding: 'utf8' }));
});

it('the front end share of a 10 MB save against writing and syncing its text', async () => {
  const project = projectOfSize(TARGET_BYTES);
  const viewport = { x: 12, y: 34, zoom: 0.8 };
  const text = serializeProject(projectForSaving(project, MAIN_LOCATION, viewport), true);
  const bytes = Buffer.from(text, 'utf8');
  const folder = mkdtempSync(join(tmpdir(), 'kelvaris-files-bench-'));
  cleanups.push(() => rmSync(folder, { recursive: true, force: true }));
  const file = join(folder, 'floor.kelvaris');

  const floor = await medianMs(RUNS, () => writeAndSync(file, bytes));
  const serialise = await medianMs(RUNS, () => serializeProject(projectForSaving(project, MAIN_LOCATION, viewport), true));
  const whole = await medianMs(RUNS, () =>
    writeAndSync(file, Buffer.from(serializeProject(projectForSaving(project, MAIN_LOCATION, viewport), true), 'utf8')),
  );
  console.log(`${project.nodes.length} nodes, ${(bytes.length / 1024 / 1024).toFixed(1)} MiB of project text, median of ${RUNS}`);
  console.table([
    { step: 'write + sync (floor)', ms: ms(floor), ratio: 1 },
    { step: 'prepare + serialise', ms: ms(serialise), ratio: ratio(serialise, floor) },
    { step: 'prepare + serialise + write + sync', ms: ms(whole), ratio: ratio(whole, floor) },
  ]);
});

interface ExportTiming {
  nodes: number;
  capture: number;
  render: number;
  pixels: string;
}

interface ExportWindow {
  __export: {
    ready(): boolean;
    capture(): { nodes: number } | null;
    render(h: number, v: number, probes: []): Promise<{ size: { width: number; height: number } }>;
  };
}

it('PNG export of a 500-node canvas against a 50-node one in Chromium', async () => {
  const out = mkdtempSync(join(tmpdir(), 'kelvaris-export-bench-'));
  cleanups.push(() => rmSync(out, { recursive: true, force: true }));
  execFileSync('npx', ['vite', 'build', '--config', 'tests/browser/pages/export/vite.config.ts', '--outDir', out, '--logLevel', 'warn'], {
    cwd: WEB,
    stdio: 'inherit',
  });
  const site: Site = await serve(out);
  cleanups.push(() => site.close());
  const browser = await launch();
  cleanups.push(() => browser.close());

  const measure = async (count: number): Promise<ExportTiming> => {
    // Wide enough that the canvas draws every node of the grid at the smallest zoom.
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    try {
      const page = await context.newPage();
      await page.goto(`${site.url}index.html?fixture=grid&count=${count}&zoom=0.12`);
      await page.waitForFunction(() => (window as unknown as ExportWindow).__export?.ready());
      const captured = await page.evaluate(() => (window as unknown as ExportWindow).__export.capture());
      // The first render loads the rasteriser; it is not part of the figure.
      await page.evaluate(() => (window as unknown as ExportWindow).__export.render(8, 8, []));
      const capture = await medianMs(EXPORT_RUNS, () => page.evaluate(() => (window as unknown as ExportWindow).__export.capture()));
      let size = { width: 0, height: 0 };
      const render = await medianMs(EXPORT_RUNS, async () => {
        ({ size } = await page.evaluate(() => (window as unknown as ExportWindow).__export.render(8, 8, [])));
      });
      return { nodes: captured?.nodes ?? 0, capture, render, pixels: `${size.width} x ${size.height}` };
    } finally {
      await context.close();
    }
  };

  const base = await measure(50);
  const large = await measure(500);
  console.table(
    [base, large].map((result) => ({
      'nodes captured': result.nodes,
      'capture ms': ms(result.capture),
      'capture + render + encode ms': ms(result.render),
      'render / 50 nodes': ratio(result.render, base.render),
      image: result.pixels,
    })),
  );
});
