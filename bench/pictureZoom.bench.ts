// Zooming in on ten SVG cards in the real editor, against the editor built
// from an earlier revision (scripts/bench.sh builds it into
// build/bench-baseline-recent), in the same run, in turn, each start a fresh
// editor: once every card shows its picture at zoom 1 and the drawing
// servers are warm, the view is zoomed from 1 to 3 in steps, each sent
// through the automation folder once the last is answered, as a zoom passes
// through the scales between; the drawings wanted for a step are called off
// by the next. Timed from the last step's answer until the cards in view
// show their pictures drawn for zoom 3. Each picture is stripes a quarter of
// a unit wide in two colours: drawn for zoom 1 they blur into one colour when
// zoomed, drawn for zoom 3 they show apart. The window is read every 100 ms
// (a look takes the X server a few hundred ms more), and the pictures count
// as sharp once the stripes' own colours cover 90% of what they cover once
// nothing has changed for 3 s. The web view paints on the CPU, as in the
// desktop tests. Nothing is asserted.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { automationDriver, plan } from '../tests/automation/driver';
import { CPU_PAINTING, EXECUTABLE, findMainWindow, launchEditor, pause, windowImage, type Editor } from '../web/tests/desktop/harness';
import { inTurn, median, ms, ratio } from './generators';

const ROOT = resolve(import.meta.dirname, '..');
const BASELINE = join(ROOT, 'build/bench-baseline-recent/build/host/kelvaris');
const RUNS = Number(process.env.KELVARIS_BENCH_RUNS ?? 3);
const CARDS = 10;
const COLUMNS = 5;
const CARD = { width: 150, height: 200 };
const GAP = 10;
const ZOOMS = [1.5, 2, 2.5, 3];
const LOOK_EVERY_MS = 100;
/** After the last step, the look goes on until the count has stayed put this long. */
const SETTLED_MS = 3_000;
const GIVE_UP_MS = 60_000;
const SHARP_SHARE = 0.9;

/** The stripes' colours, and what they blur into. */
const STRIPE_A = [0, 200, 0] as const;
const STRIPE_B = [0, 0, 200] as const;
const BLURRED = [0, 100, 100] as const;
const SIDE = 80;

/** Vertical stripes a quarter of a unit wide; `index` makes each card's bytes its own. */
function stripes(index: number): string {
  const rects = Array.from({ length: SIDE * 2 }, (_, stripe) => `<rect x="${stripe / 2}" width="0.25" height="${SIDE}"/>`).join('');
  const rgb = (colour: readonly number[]) => `rgb(${colour.join(',')})`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${SIDE}" height="${SIDE}"><!-- ${index} -->` +
    `<rect width="${SIDE}" height="${SIDE}" fill="${rgb(STRIPE_B)}"/><g fill="${rgb(STRIPE_A)}">${rects}</g></svg>`
  );
}

/** Pixels near the blurred colour (each channel within 30), and near either stripe colour (within 60). */
function counts(dump: Buffer): { blurred: number; striped: number } {
  // Read by hand, not through eachPixel: a look must take well under the 100 ms between looks.
  const field = (index: number) => dump.readUInt32BE(index * 4);
  const [width, height, byteOrder, bitsPerPixel, bytesPerLine] = [field(4), field(5), field(7), field(11), field(12)];
  if (bitsPerPixel !== 32 || byteOrder !== 0 || field(14) !== 0xff0000 || field(15) !== 0xff00 || field(16) !== 0xff) throw new Error('an xwd dump of another pixel layout');
  const start = field(0) + field(19) * 12;
  const near = (red: number, green: number, blue: number, colour: readonly number[], within: number) =>
    Math.abs(red - colour[0]) <= within && Math.abs(green - colour[1]) <= within && Math.abs(blue - colour[2]) <= within;
  let blurred = 0;
  let striped = 0;
  for (let y = 0; y < height; y += 1) {
    for (let at = start + y * bytesPerLine, end = at + width * 4; at < end; at += 4) {
      const [blue, green, red] = [dump[at], dump[at + 1], dump[at + 2]];
      if (near(red, green, blue, BLURRED, 30)) blurred += 1;
      else if (near(red, green, blue, STRIPE_A, 60) || near(red, green, blue, STRIPE_B, 60)) striped += 1;
    }
  }
  return { blurred, striped };
}

let folder = '';
afterAll(() => rmSync(folder, { recursive: true, force: true }));

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-picture-zoom-'));
  mkdirSync(join(folder, 'pictures'));
  for (let index = 0; index < CARDS; index += 1) writeFileSync(join(folder, 'pictures', `stripes-${index}.svg`), stripes(index));
});

/** Places the cards at zoom 1 in a fresh editor, waits until they show, zooms to 3 and answers the ms until the cards in view are sharp. */
async function sharpAfterZoom(executable: string): Promise<number> {
  const editor: Editor = await launchEditor([], CPU_PAINTING, executable);
  try {
    const driver = automationDriver(editor.automation);
    const window = await findMainWindow();
    const cards = Array.from({ length: CARDS }, (_, index) => ({
      op: 'node.create',
      id: `card-${index}`,
      kind: 'image',
      title: `p${index}`,
      at: { x: 20 + (index % COLUMNS) * (CARD.width + GAP), y: 20 + Math.floor(index / COLUMNS) * (CARD.height + GAP) },
      imageSize: CARD,
      image: { mode: 'link', path: join(folder, 'pictures', `stripes-${index}.svg`) },
    }));
    await driver.send(plan({ op: 'project.new', name: 'Zoom' }, { op: 'view.set', focus: true, inspectorVisible: false }), 120_000);
    const placed = (await driver.send(plan(...cards, { op: 'view.viewport', x: 0, y: 0, zoom: 1 }), 120_000)) as { ok: boolean };
    if (!placed.ok) throw new Error(`placing the cards failed: ${JSON.stringify(placed)}`);
    // Every picture at zoom 1, where the stripes blur into one colour whatever drew them.
    const shownAt1 = CARDS * SIDE * SIDE * 0.8;
    const placedAt = performance.now();
    while (counts(windowImage(window)).blurred < shownAt1) {
      if (performance.now() - placedAt > GIVE_UP_MS) throw new Error(`${executable}: the pictures did not show at zoom 1 within ${GIVE_UP_MS} ms`);
      await pause(LOOK_EVERY_MS);
    }
    // The servers drawn for zoom 1 are idle and warm.
    await pause(1_000);
    for (const zoom of ZOOMS) {
      await driver.send(plan({ op: 'view.viewport', x: 0, y: 0, zoom }), 30_000);
    }
    const zoomed = performance.now();
    const trace: { at: number; striped: number }[] = [];
    let steadySince = zoomed;
    while (performance.now() - zoomed < GIVE_UP_MS) {
      const at = performance.now() - zoomed;
      const { striped } = counts(windowImage(window));
      const last = trace.at(-1);
      if (!last || Math.abs(striped - last.striped) > last.striped * 0.02) steadySince = performance.now();
      trace.push({ at, striped });
      if (performance.now() - steadySince >= SETTLED_MS && striped > 0) break;
      await pause(LOOK_EVERY_MS);
    }
    const settled = trace.at(-1)!.striped;
    if (!(settled > 0)) throw new Error(`${executable}: no stripes showed within ${GIVE_UP_MS} ms of the zoom`);
    return trace.find(({ striped }) => striped >= settled * SHARP_SHARE)!.at;
  } finally {
    await editor.stop();
  }
}

it('zooms ten SVG cards from 1 to 3: time until sharp, against the earlier build', async () => {
  if (!existsSync(BASELINE) || !existsSync(EXECUTABLE)) {
    console.log('no baseline or editor build: run scripts/bench.sh, which builds both; the benchmark is left out');
    return;
  }
  const [baseline, candidate] = await inTurn(RUNS, () => sharpAfterZoom(BASELINE), () => sharpAfterZoom(EXECUTABLE));
  console.log('each run, ms from the last zoom step until sharp:', JSON.stringify({ earlier: baseline.map(Math.round), now: candidate.map(Math.round) }));
  console.log(`${CARDS} SVG cards zoomed from 1 to 3 in ${ZOOMS.length} steps, each sent once the last is answered, fresh editor each run, median of ${RUNS} runs`);
  const [earlier, now] = [median(baseline), median(candidate)];
  console.table([
    { editor: 'earlier build', 'sharp after ms': ms(earlier), ratio: 1 },
    { editor: 'this build', 'sharp after ms': ms(now), 'largest ms': ms(Math.max(...candidate)), ratio: ratio(now, earlier), goal: 'ratio <= 0.7, within 1000 ms' },
  ]);
});
