// The desktop editor against a bare WebKitGTK window (bench/bare_window.cpp:
// the same window, an empty page from a custom scheme, one POST back), both
// under Xvfb, in the same run:
// - start-up: from process start to "ready.json" in the automation folder
//   (the bare window writes its own on the page's POST), medians; also for the
//   floor page (bench/startup-floor: the editor's executable and start-up
//   steps, with a root that draws no editor), which shows how much of the
//   editor's start-up its own interface takes;
// - memory: the proportional set size (PSS) of the web process once the page
//   has settled: the bare window's empty page against the editor with a
//   5,000-node grid project opened through the open dialog. The web process
//   must still be there at the end; its loss is reported with the host's
//   standard error.
// Nothing is asserted.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, it } from 'vitest';
import { serializeProject } from '../web/src/model/write';
import { findMainWindow, findWindow, pause, killWithHelpers, startEditor, waitFor, webProcessOf, xdotool, type Editor } from '../web/tests/desktop/harness';
import { gridProject, median, ms, ratio } from './generators';

const ROOT = resolve(import.meta.dirname, '..');
const BARE = join(ROOT, 'build/host/bare_window_bench');
const FLOOR = join(ROOT, 'build/startup-floor/host/kelvaris');
const RUNS = 9;
const LARGE = 5_000;

const cleanups: (() => unknown)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

interface Bare {
  process: ChildProcess;
  folder: string;
  stop(): Promise<void>;
}

function startBare(): Bare {
  const folder = mkdtempSync(join(tmpdir(), 'kelvaris-bare-'));
  const child = spawn(BARE, [folder], { env: { ...process.env, HOME: folder }, stdio: 'ignore' });
  const exited = new Promise((done) => child.on('exit', done));
  return {
    process: child,
    folder,
    async stop() {
      await killWithHelpers(child, exited);
      rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 50 });
    },
  };
}

/**
 * Milliseconds from `started` until the file exists, polled every 2 ms (the
 * harness's own wait polls every 100 ms, too coarse for start-up times).
 */
async function timeTo(path: string, started: number): Promise<number> {
  while (!existsSync(path)) {
    if (performance.now() - started > 60_000) throw new Error(`timed out waiting for ${path}`);
    await pause(2);
  }
  return performance.now() - started;
}

interface Memory {
  pss: number;
  rss: number;
}

/** PSS and RSS in MiB, from the kernel's summary of the process's mappings. */
function memoryOf(pid: number): Memory | undefined {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? Number.NaN) / 1024;
    return { pss: field('Pss'), rss: field('Rss') };
  } catch {
    return undefined;
  }
}

/** The web process's memory once it has stayed within 2 % for three readings a second apart. */
async function settledMemory(pid: number): Promise<Memory | undefined> {
  const readings: Memory[] = [];
  for (let second = 0; second < 60; second += 1) {
    const now = memoryOf(pid);
    if (!now) return undefined;
    readings.push(now);
    const last = readings.slice(-3);
    if (last.length === 3 && Math.max(...last.map((m) => m.pss)) <= Math.min(...last.map((m) => m.pss)) * 1.02) return now;
    await pause(1000);
  }
  return readings.at(-1);
}

const mib = (value: number | undefined) => (value === undefined ? 'gone' : +value.toFixed(0));

it('start-up to ready.json: the editor against a bare WebKitGTK window and its floor page', async () => {
  const bare: number[] = [];
  const floor: number[] = [];
  const editor: number[] = [];
  /** Milliseconds from the start of an editor executable to its ready.json. */
  const startUp = async (executable?: string): Promise<number> => {
    const started = performance.now();
    const opened = startEditor([], {}, executable);
    const time = await timeTo(join(opened.automation, 'ready.json'), started);
    await opened.stop();
    return time;
  };
  // In turn, after one warm-up each, so all three meet the same disk cache and load.
  for (let run = -1; run < RUNS; run += 1) {
    const window = startBare();
    const bareTime = await timeTo(join(window.folder, 'ready.json'), performance.now());
    await window.stop();
    const floorTime = await startUp(FLOOR);
    const editorTime = await startUp();
    if (run < 0) continue;
    bare.push(bareTime);
    floor.push(floorTime);
    editor.push(editorTime);
  }
  // Start-up times spread widely on a shared machine; the runs show how far.
  console.log('start-up runs, ms:', JSON.stringify({ bare: bare.map(Math.round), floor: floor.map(Math.round), editor: editor.map(Math.round) }));
  console.table([
    { window: 'bare WebKitGTK window', 'median ms': ms(median(bare)), ratio: 1 },
    { window: 'floor page', 'median ms': ms(median(floor)), ratio: ratio(median(floor), median(bare)) },
    { window: 'editor', 'median ms': ms(median(editor)), ratio: ratio(median(editor), median(bare)) },
    // The bare window does not take the start-up steps every editor must take; the floor page does.
    { window: 'editor over the floor page', ratio: ratio(median(editor), median(floor)), goal: 'ratio <= 1.1' },
  ]);
});

/** Opens a project file through the editor's open dialog (Ctrl+O, then the local answer). */
async function openThroughDialog(path: string): Promise<void> {
  const window = await findMainWindow();
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  await xdotool('key', '--window', window, 'ctrl+o');
  // Open asks local or cloud first, the local answer focused.
  await pause(300);
  await xdotool('key', '--window', window, 'Return');
  const dialog = await findWindow('^Open project$');
  await xdotool('windowfocus', '--sync', dialog);
  await pause(500);
  await xdotool('key', '--window', dialog, 'ctrl+l');
  await xdotool('type', '--window', dialog, '--delay', '10', path);
  await pause(300);
  await xdotool('key', '--window', dialog, 'Return');
}

it(`web process memory with a ${LARGE}-node project against a bare WebKitGTK window`, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'kelvaris-memory-'));
  cleanups.push(() => rmSync(folder, { recursive: true, force: true }));
  const path = join(folder, 'grid.kelvaris');
  writeFileSync(path, serializeProject(gridProject(LARGE), true));

  const bare = startBare();
  cleanups.push(() => bare.stop());
  await timeTo(join(bare.folder, 'ready.json'), performance.now());
  const bareMemory = await settledMemory(await waitFor(() => webProcessOf(bare.process.pid!), 'the bare web process'));
  await bare.stop();

  const editor: Editor = startEditor();
  cleanups.push(() => editor.stop());
  let stderr = '';
  editor.process.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  await waitFor(() => (existsSync(join(editor.automation, 'ready.json')) ? true : undefined), 'ready.json');
  const webProcess = await waitFor(() => webProcessOf(editor.process.pid!), 'the editor web process');
  const empty = await settledMemory(webProcess);
  await openThroughDialog(path);
  // The project is in when its draft is stored; the draft waits for the page to settle.
  await pause(3000);
  const loaded = await settledMemory(webProcess);
  const alive = webProcessOf(editor.process.pid!);

  console.table([
    { page: 'bare window, empty page', 'PSS MiB': mib(bareMemory?.pss), 'RSS MiB': mib(bareMemory?.rss) },
    { page: 'editor, no project', 'PSS MiB': mib(empty?.pss), 'RSS MiB': mib(empty?.rss) },
    {
      page: `editor, ${LARGE}-node project`,
      'PSS MiB': mib(loaded?.pss),
      'RSS MiB': mib(loaded?.rss),
      'PSS - bare MiB': loaded && bareMemory ? mib(loaded.pss - bareMemory.pss) : 'gone',
      goal: '<= 200 MiB over bare',
    },
  ]);
  if (alive !== webProcess) {
    // Settings the session cannot store are reported on every change; they say nothing here.
    const lines = stderr.split('\n').filter((line) => line.trim() !== '' && !line.includes('dconf-WARNING'));
    console.log(`the web process ${webProcess} is gone (now ${alive ?? 'none'}); host standard error:\n${lines.slice(-20).join('\n')}`);
  }
});
