// Opening a project of 100 image cards (50 drawing-program SVGs of a few
// kilobytes to a few hundred, 50 photo-sized PNGs, linked from a folder beside
// the project) in the real editor, against the editor built from an earlier
// revision (scripts/bench.sh builds it into build/bench-baseline), in the same
// run, in turn, each start a fresh editor:
// - from the open request dropped into the automation folder until the window
//   shows every card's picture (each picture carries a patch of its own
//   marker colour, read from the window's pixels);
// - meanwhile, how the page answers: a project.status request is sent every
//   100 ms (after the previous reply) and timed from its sending, or from the
//   open's reply if that came later, to its own reply. Requests are answered
//   in turn, so one sent while the open runs waits for it; the open's own time
//   is shown apart. A round trip includes the wait for the next poll of the
//   request folder (up to 180 ms).
// The web view paints on the CPU, as in the desktop image tests: Skia's GPU
// threads crash now and then under Xvfb. Nothing is asserted.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, it } from 'vitest';
import { automationDriver, plan } from '../tests/automation/driver';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../web/src/model/factories';
import type { GraphNode, ProjectDocument } from '../web/src/model/records';
import { serializeProject } from '../web/src/model/write';
import { CPU_PAINTING, eachPixel, EXECUTABLE, findMainWindow, launchEditor, pause, type Editor } from '../web/tests/desktop/harness';
import { drawingSvg, inTurn, MARKER_AREA, markerColours, median, ms, photoPng, ratio } from './generators';

const ROOT = resolve(import.meta.dirname, '..');
const BASELINE = join(ROOT, 'build/bench-baseline/build/host/kelvaris');
const RUNS = Number(process.env.KELVARIS_BENCH_RUNS ?? 5);
const PICTURES = 100;
const STATUS_EVERY_MS = 100;
/** Window captures start this far apart; each takes the X server a moment the editor's painting waits for. */
const CAPTURE_EVERY_MS = 100;
const SHOWN_TIMEOUT_MS = 180_000;

// The canvas alone (full screen, no side panel) at the lowest zoom that still
// draws whole cards: 8 rows of 13 cards fill the 1440x900 window below the
// tool bar, less the four cells under the zoom buttons (bottom left) and the
// overview map (bottom right).
const ZOOM = 0.5;
const ROWS = 8;
const COLUMNS = 13;
const CELL = { width: 218, height: 202 };
const CARD = { width: 206, height: 190 };
const ORIGIN = { x: 20, y: 110 };
const covered = (row: number, column: number) => row === ROWS - 1 && (column < 2 || column >= COLUMNS - 2);
const PLACES = Array.from({ length: ROWS * COLUMNS }, (_, cell) => [Math.floor(cell / COLUMNS), cell % COLUMNS])
  .filter(([row, column]) => !covered(row, column))
  .map(([row, column]) => ({ x: ORIGIN.x + column * CELL.width, y: ORIGIN.y + row * CELL.height }));
/** The card's picture box: the card less its header, its empty port row and the body's padding (104 together; 10 each side). */
const PICTURE_BOX = { width: CARD.width - 20, height: CARD.height - 104 };
/** Window pixels of one picture's marker patch (pictures are 4:3, fitted into the box). */
const PATCH_PIXELS = (() => {
  const scale = Math.min(PICTURE_BOX.width / 4, PICTURE_BOX.height / 3) * ZOOM;
  return 4 * scale * MARKER_AREA.width * 3 * scale * MARKER_AREA.height;
})();
/** A picture counts as shown once this many pixels of its marker colour are in the window. */
const SHOWN_PIXELS = Math.round(PATCH_PIXELS * 0.5);
/** Channel tolerance of a marker pixel; marker colours are 51 apart per channel. */
const TOLERANCE = 8;

const run = promisify(execFile);
const MARKERS = markerColours(PICTURES);

let folder = '';
let projectPath = '';
let document: unknown;
const cleanups: (() => unknown)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

/** Even cards link a drawing, odd ones a photo: SVG sizes from 3 KB to 400 KB, photos from 800x600 to 1600x1200. */
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-pictures-'));
  cleanups.push(() => rmSync(folder, { recursive: true, force: true }));
  mkdirSync(join(folder, 'pictures'));
  const photoSizes = [
    [800, 600],
    [1024, 768],
    [1280, 960],
    [1600, 1200],
  ];
  const nodes: GraphNode[] = [];
  for (let index = 0; index < PICTURES; index += 1) {
    const half = Math.floor(index / 2);
    let name: string;
    if (index % 2 === 0) {
      name = `drawing-${half}.svg`;
      writeFileSync(join(folder, 'pictures', name), drawingSvg(Math.round(3_000 * (400_000 / 3_000) ** (half / (PICTURES / 2 - 1))), MARKERS[index], index));
    } else {
      name = `photo-${half}.png`;
      const [width, height] = photoSizes[half % photoSizes.length];
      writeFileSync(join(folder, 'pictures', name), photoPng(width, height, MARKERS[index], index));
    }
    const data = { ...DEFAULT_CUSTOM_NODE, title: name, kind: 'image' as const, glyph: 'image' as const, image: { mode: 'link' as const, path: `pictures/${name}` }, imageSize: CARD };
    nodes.push(createTaskNode(`picture-${index}`, data, PLACES[index]));
  }
  const project: ProjectDocument = { ...createEmptyProject(), name: 'Pictures', nodes, viewport: { x: 0, y: 0, zoom: ZOOM } };
  const text = serializeProject(project, true);
  projectPath = join(folder, 'pictures.kelvaris');
  writeFileSync(projectPath, text);
  document = JSON.parse(text);
}, 600_000);

/** Pixels of each marker colour in the window's xwd dump. */
function markerCounts(dump: Buffer): number[] {
  // Colour cube index (six levels a channel) to marker index.
  const markerAt = new Int16Array(216).fill(-1);
  MARKERS.forEach(([r, g, b], index) => (markerAt[(r / 51) * 36 + (g / 51) * 6 + b / 51] = index));
  const counts = new Array<number>(MARKERS.length).fill(0);
  eachPixel(dump, (...channels) => {
    let key = 0;
    for (const value of channels) {
      const level = Math.round(value / 51);
      if (Math.abs(value - level * 51) > TOLERANCE) return;
      key = key * 6 + level;
    }
    if (markerAt[key] >= 0) counts[markerAt[key]] += 1;
  });
  return counts;
}

async function windowDump(window: string): Promise<Buffer> {
  // xwd walks the window tree; a drawing program's off-screen window that goes mid-walk fails it, so try again a few times.
  for (let attempt = 1; ; attempt++) {
    try {
      const { stdout } = await run('xwd', ['-silent', '-id', window], { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
      return stdout;
    } catch (error) {
      if (attempt >= 5) throw error;
    }
  }
}

interface Opening {
  /** From the open request to its reply: the project is in, its pictures not yet drawn. */
  openMs: number;
  /** From the open request to the window showing every picture. */
  shownMs: number;
  /** How long status requests waited for their reply once the open had replied. */
  statusMedianMs: number;
  statusLargestMs: number;
  /** The slowest status round trip, the wait for the open included. */
  statusLargestOverallMs: number;
}

/** Starts `executable`, opens the project through the automation folder and times it until every picture shows. */
async function openOnce(executable: string): Promise<Opening> {
  const editor: Editor = await launchEditor([], CPU_PAINTING, executable);
  try {
    const window = await findMainWindow();
    const driver = automationDriver(editor.automation);
    // Cards fill the window only on a canvas shown alone; full screen needs a project to hold.
    await driver.send(plan({ op: 'project.new', name: 'Empty' }, { op: 'view.set', focus: true, inspectorVisible: false }));
    await pause(1000);
    const before = markerCounts(await windowDump(window));
    if (before.some((count) => count >= SHOWN_PIXELS)) throw new Error('the window shows marker colours before the project is open');

    const started = performance.now();
    const open = driver.drop({ file: { op: 'open', path: projectPath, document } });
    let openedAt: number | undefined;
    const opened = driver.reply(open, SHOWN_TIMEOUT_MS).then((reply) => {
      openedAt = performance.now();
      return reply as { ok: boolean };
    });
    let shownAt: number | undefined;
    let counts = before;
    // Each status request's send and reply times.
    const answers: { sent: number; answered: number }[] = [];
    const answering = (async () => {
      while (shownAt === undefined && performance.now() - started < SHOWN_TIMEOUT_MS) {
        const sent = performance.now();
        await driver.send(plan({ op: 'project.status' }), SHOWN_TIMEOUT_MS);
        answers.push({ sent, answered: performance.now() });
        await pause(sent + STATUS_EVERY_MS - performance.now());
      }
    })();
    while (performance.now() - started < SHOWN_TIMEOUT_MS) {
      // The pixels are read after the capture starts, so its start bounds when they were there.
      const captured = performance.now();
      counts = markerCounts(await windowDump(window));
      if (counts.every((count) => count >= SHOWN_PIXELS)) {
        shownAt = captured;
        break;
      }
      await pause(captured + CAPTURE_EVERY_MS - performance.now());
    }
    const reply = await opened;
    await answering;
    if (!reply.ok) throw new Error(`the open failed: ${JSON.stringify(reply)}`);
    if (shownAt === undefined) {
      const missing = counts.flatMap((count, index) => (count < SHOWN_PIXELS ? [`${index} (${count} px)`] : []));
      // The window as it was left, for a look at what the cards say.
      const picture = join(tmpdir(), `kelvaris-pictures-unshown-${Date.now()}.xwd`);
      writeFileSync(picture, await windowDump(window));
      const errors = editor.errors().split('\n').filter((line) => line.trim() !== '' && !line.includes('dconf-WARNING'));
      throw new Error(
        `${executable}: pictures not shown within ${SHOWN_TIMEOUT_MS} ms: ${missing.join(', ')}; the window is in ${picture}; ` +
          `the editor's standard error ends: ${errors.slice(-20).join('\n')}`,
      );
    }
    // A request answered before the open's reply did not wait for it.
    const waits = answers.map(({ sent, answered }) => answered - (answered > openedAt! ? Math.max(sent, openedAt!) : sent));
    return {
      openMs: openedAt! - started,
      shownMs: shownAt - started,
      statusMedianMs: median(waits),
      statusLargestMs: Math.max(...waits),
      statusLargestOverallMs: Math.max(...answers.map(({ sent, answered }) => answered - sent)),
    };
  } finally {
    await editor.stop();
  }
}

it('opens a project of 100 image cards: the contained drawing against the earlier build', async () => {
  if (!existsSync(BASELINE) || !existsSync(EXECUTABLE)) {
    console.log('no baseline or editor build: run scripts/bench.sh, which builds both; the benchmark is left out');
    return;
  }
  const [baseline, candidate] = await inTurn(RUNS, () => openOnce(BASELINE), () => openOnce(EXECUTABLE));
  const runs = { baseline, candidate };
  const summary = (openings: Opening[]) => {
    const of = (key: keyof Opening) => ms(median(openings.map((opening) => opening[key])));
    return {
      'open reply ms': of('openMs'),
      'to every picture ms': of('shownMs'),
      'status median ms': of('statusMedianMs'),
      'status largest ms': of('statusLargestMs'),
      'status largest with the open ms': of('statusLargestOverallMs'),
    };
  };
  const [today, contained] = [summary(runs.baseline), summary(runs.candidate)];
  // Times spread widely on a shared machine; the runs show how far.
  const each = (openings: Opening[]) => openings.map((opening) => Object.values(opening).map(Math.round));
  console.log(
    'each run, ms: [open reply, to every picture, status median, status largest, largest with the open]:',
    JSON.stringify({ today: each(runs.baseline), contained: each(runs.candidate) }),
  );
  console.log(
    `${PICTURES} image cards (SVG and PNG), fresh editor each run, median of ${RUNS} runs; ` +
      `project.status every ${STATUS_EVERY_MS} ms, its wait counted from the open's reply`,
  );
  console.table([
    { editor: 'today (earlier build)', ...today, ratio: 1 },
    { editor: 'contained drawing', ...contained, ratio: ratio(contained['to every picture ms'], today['to every picture ms']), goal: 'ratio <= 1.5, status answered throughout' },
  ]);
});
