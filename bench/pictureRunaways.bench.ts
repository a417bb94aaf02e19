// An ordinary picture placed behind 20 runaway pictures, in the real editor:
// the time from the request that places the cards (dropped into the
// automation folder) until the window shows the ordinary picture, against
// the same ordinary picture placed alone, in the same run, each start a fresh
// editor, in turn. The window is read every 100 ms. The web view paints on
// the CPU, as in the desktop tests. Nothing is asserted.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { automationDriver, plan } from '../tests/automation/driver';
import { FOREIGN_ATTRIBUTE_SVG, ORDINARY_FILL, ORDINARY_SVG } from '../web/src/model/hostilePictures.testing';
import { CPU_PAINTING, EXECUTABLE, findMainWindow, launchEditor, pause, pixelsOfColour, windowImage, type Editor } from '../web/tests/desktop/harness';
import { inTurn, median, ms, ratio } from './generators';

const RUNS = Number(process.env.KELVARIS_BENCH_RUNS ?? 3);
const RUNAWAYS = 20;
const LOOK_EVERY_MS = 100;
const GIVE_UP_MS = 120_000;
/** The ordinary square at 0.6: about 70 pixels a side. */
const SHOWN_PIXELS = 2_500;

let folder = '';
afterAll(() => rmSync(folder, { recursive: true, force: true }));

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-picture-runaways-'));
  mkdirSync(join(folder, 'pictures'));
  // Each differs in its bytes, so no two cards share a drawing.
  for (let index = 0; index < RUNAWAYS; index += 1) writeFileSync(join(folder, 'pictures', `runaway-${index}.svg`), FOREIGN_ATTRIBUTE_SVG.replace('</svg>', `<!-- ${index} --></svg>`));
  writeFileSync(join(folder, 'pictures', 'ordinary.svg'), ORDINARY_SVG);
});

/** Places the cards in a fresh editor (the runaways first, then the ordinary one) and answers the ms until the ordinary one shows. */
async function shownAfter(runaways: number): Promise<number> {
  const editor: Editor = await launchEditor([], CPU_PAINTING);
  try {
    const driver = automationDriver(editor.automation);
    const window = await findMainWindow();
    const paths = [...Array.from({ length: runaways }, (_, index) => `runaway-${index}.svg`), 'ordinary.svg'];
    const cards = paths.map((name, index) => ({
      op: 'node.create',
      id: `card-${index}`,
      kind: 'image',
      title: `p${index}`,
      at: { x: 20 + (index % 7) * 240, y: 20 + Math.floor(index / 7) * 240 },
      imageSize: { width: 220, height: 220 },
      image: { mode: 'link', path: join(folder, 'pictures', name) },
    }));
    await driver.send(plan({ op: 'project.new', name: 'Pictures' }, { op: 'view.set', focus: true, inspectorVisible: false }), 120_000);
    const sent = performance.now();
    const placed = (await driver.send(plan(...cards, { op: 'view.viewport', x: 0, y: 0, zoom: 0.6 }), 120_000)) as { ok: boolean };
    if (!placed.ok) throw new Error(`placing the cards failed: ${JSON.stringify(placed)}`);
    while (performance.now() - sent < GIVE_UP_MS) {
      if (pixelsOfColour(windowImage(window), ORDINARY_FILL) >= SHOWN_PIXELS) return performance.now() - sent;
      await pause(LOOK_EVERY_MS);
    }
    throw new Error(`the ordinary picture did not show within ${GIVE_UP_MS} ms`);
  } finally {
    await editor.stop();
  }
}

it('shows an ordinary picture placed behind 20 runaway pictures, against the same picture alone', async () => {
  if (!existsSync(EXECUTABLE)) {
    console.log('no editor build: run scripts/bench.sh, which builds it; the benchmark is left out');
    return;
  }
  const [aloneRuns, behindRuns] = await inTurn(RUNS, () => shownAfter(0), () => shownAfter(RUNAWAYS));
  const runs = { alone: aloneRuns, behind: behindRuns };
  console.log('each run, ms until shown:', JSON.stringify({ alone: runs.alone.map(Math.round), behind: runs.behind.map(Math.round) }));
  console.log(`the ordinary picture placed in view with the runaways, fresh editor each run, median of ${RUNS} runs`);
  const [alone, behind] = [median(runs.alone), median(runs.behind)];
  console.table([
    { placed: 'alone', 'shown after ms': ms(alone), ratio: 1 },
    { placed: `behind ${RUNAWAYS} runaway pictures`, 'shown after ms': ms(behind), 'largest ms': ms(Math.max(...runs.behind)), ratio: ratio(behind, alone), goal: 'largest <= 10000 ms' },
  ]);
});
