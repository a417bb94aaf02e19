// The node library at 5,000 entries, each figure against a floor measured in
// the same run:
// - the host's library_list of 5,000 node files in 50 folders (dispatcher,
//   scan, reply text) against reading the same files raw, from the host's own
//   benchmark program;
// - the front end's catalog of that reply (parse and check every definition)
//   against reading the same files raw from Node;
// - one keystroke in the library panel's search field of the real editor page
//   in headless Chromium, from the key to the next painted frame, with 5,000
//   presets against 50.
// Nothing is asserted.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, it } from 'vitest';
import { buildLibraryCatalog } from '../web/src/library/catalog';
import type { LibraryListing } from '../web/src/library/types';
import type { Template } from '../web/src/model/records';
import { serializeNodeDefinition, serializeProject } from '../web/src/model/write';
import { launch, serve } from '../web/tests/browser/harness';
import { benchProject, median, medianTime, ms, port, ratio } from './generators';

const ROOT = resolve(import.meta.dirname, '..');
const HOST_BENCH = join(ROOT, 'build/host/library_list_bench');
const ENTRIES = 5000;
const FOLDERS = 50;
const RUNS = 9;

type Browser = Awaited<ReturnType<typeof launch>>;

const cleanups: (() => unknown)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});


function preset(i: number): Template {
  return {
    id: `preset-${i}`,
    title: `Preset ${i}`,
    kind: 'io',
    color: '#7faaf5',
    opacity: 1,
    glyph: 'box',
    inputs: [port('in-a', 'Rows'), port('in-b', 'Options')],
    outputs: [port('out', 'Result')],
  };
}

it('scan and catalog of 5,000 node files against reading them raw', () => {
  const data = mkdtempSync(join(tmpdir(), 'kelvaris-library-bench-'));
  cleanups.push(() => rmSync(data, { recursive: true, force: true }));
  const paths: string[] = [];
  for (let i = 0; i < ENTRIES; i += 1) {
    const folder = join(data, 'node-library', `Folder ${i % FOLDERS}`);
    mkdirSync(folder, { recursive: true });
    const path = join(folder, `preset-${i}.json`);
    writeFileSync(path, serializeNodeDefinition(preset(i)));
    paths.push(path);
  }
  const replyFile = join(data, 'reply.json');
  if (existsSync(HOST_BENCH)) {
    console.log(execFileSync(HOST_BENCH, [data, replyFile], { encoding: 'utf8' }));
  } else {
    console.log('no host benchmark program: run scripts/bench.sh; the host figures are left out');
    const listing: LibraryListing = { folders: [], files: paths.map((path) => ({ path: path.slice(data.length + 14), contents: readFileSync(path, 'utf8') })), errors: [] };
    writeFileSync(replyFile, JSON.stringify(listing));
  }
  const reply = readFileSync(replyFile, 'utf8');
  const raw = medianTime(RUNS, () => paths.forEach((path) => readFileSync(path)));
  const catalog = medianTime(RUNS, () => void buildLibraryCatalog(JSON.parse(reply) as LibraryListing));
  const built = buildLibraryCatalog(JSON.parse(reply) as LibraryListing);
  console.log(`${built.entries.length - 10} entries, ${built.folders.length} folders, ${built.errors.length} issues; median of ${RUNS}`);
  console.table([
    { step: 'Node: read the files raw (floor)', ms: ms(raw), ratio: 1 },
    { step: 'front end: parse the reply + catalog', ms: ms(catalog), ratio: ratio(catalog, raw) },
  ]);
});

interface KeystrokeWindow {
  __keystrokes: number[];
}

/** A draft whose project holds `count` presets in 50 folders, so the panel lists them all. */
function draftWith(count: number): string {
  const project = benchProject([], [], {
    templates: Array.from({ length: count }, (_, i) => ({ ...preset(i), groupId: `group-${i % FOLDERS}` })),
    libraryGroups: Array.from({ length: FOLDERS }, (_, i) => ({ id: `group-${i}`, title: `Folder ${i}`, path: `Folder ${i}` })),
  });
  return JSON.stringify({ dirty: false, contents: serializeProject(project) });
}

async function keystrokes(browser: Browser, url: string, count: number): Promise<{ type: number[]; erase: number[] }> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  try {
    const page = await context.newPage();
    await page.addInitScript((draft: string) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('kelvaris.workspace.v1', draft);
        sessionStorage.setItem('seeded', '1');
      }
    }, draftWith(count));
    await page.goto(url);
    await page.waitForSelector(`.template-item[data-template-id="preset-${count - 1}"]`, { timeout: 120_000 });
    const input = page.locator('.library-search input');
    await input.click();
    await page.evaluate(() => {
      const target = document.querySelector('.library-search input')!;
      (window as unknown as KeystrokeWindow).__keystrokes = [];
      // From the key to the first task after the next frame was painted.
      target.addEventListener(
        'keydown',
        () => {
          const start = performance.now();
          requestAnimationFrame(() => setTimeout(() => (window as unknown as KeystrokeWindow).__keystrokes.push(performance.now() - start), 0));
        },
        true,
      );
    });
    const text = 'preset 42';
    const press = async (key: string) => {
      const before = await page.evaluate(() => (window as unknown as KeystrokeWindow).__keystrokes.length);
      await page.keyboard.press(key);
      await page.waitForFunction((n: number) => (window as unknown as KeystrokeWindow).__keystrokes.length > n, before);
    };
    for (const key of text) await press(key === ' ' ? 'Space' : key);
    for (let i = 0; i < text.length; i += 1) await press('Backspace');
    const times = await page.evaluate(() => (window as unknown as KeystrokeWindow).__keystrokes);
    return { type: times.slice(0, text.length), erase: times.slice(text.length) };
  } finally {
    await context.close();
  }
}

it('one keystroke in the library search at 5,000 presets against 50, in the editor page', async () => {
  const site = await serve();
  cleanups.push(() => site.close());
  const browser = await launch();
  cleanups.push(() => browser.close());
  const small = await keystrokes(browser, site.url, 50);
  const large = await keystrokes(browser, site.url, ENTRIES);
  const row = (what: string, base: number[], measured: number[]) => ({
    keystrokes: what,
    '50 presets median ms': ms(median(base)),
    '5,000 presets median ms': ms(median(measured)),
    'median ratio': ratio(median(measured), median(base)),
    '5,000 presets worst ms': ms(Math.max(...measured)),
  });
  console.table([row('typing "preset 42"', small.type, large.type), row('erasing it again', small.erase, large.erase)]);
});
