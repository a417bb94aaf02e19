// Saving a project through the automation folder while its pictures draw, in
// the real editor: a project of 40 image cards, each linking a different
// picture that runs to the drawing's limit, against the same project with
// its cards' pictures left out, in the same run, each start a fresh editor,
// in turn. After the open's reply and a pause that lets the drawings get
// under way, saves are sent one after another and timed from the request
// dropped into the folder to its reply (the wait for the folder's next poll
// included). The web view paints on the CPU, as in the desktop tests.
// Nothing is asserted.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { automationDriver, plan } from '../tests/automation/driver';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../web/src/model/factories';
import { FOREIGN_ATTRIBUTE_SVG } from '../web/src/model/hostilePictures.testing';
import type { GraphNode, ProjectDocument } from '../web/src/model/records';
import { serializeProject } from '../web/src/model/write';
import { CPU_PAINTING, EXECUTABLE, launchEditor, pause, type Editor } from '../web/tests/desktop/harness';
import { inTurn, median, ms, ratio } from './generators';

const RUNS = Number(process.env.KELVARIS_BENCH_RUNS ?? 5);
const PICTURES = 40;
const SAVES = 8;
/** From the open's reply to the first save: the drawings are running by then. */
const SETTLE_MS = 1_500;
const SAVE_EVERY_MS = 250;

let folder = '';
afterAll(() => rmSync(folder, { recursive: true, force: true }));

/** A project of 40 image cards; with `pictures`, each links a different runaway picture, else none has a picture. */
function project(pictures: boolean): string {
  const nodes: GraphNode[] = [];
  for (let index = 0; index < PICTURES; index += 1) {
    const image = pictures ? { image: { mode: 'link' as const, path: `pictures/runaway-${index}.svg` } } : {};
    const data = { ...DEFAULT_CUSTOM_NODE, title: `p${index}`, kind: 'image' as const, glyph: 'image' as const, ...image, imageSize: { width: 206, height: 190 } };
    nodes.push(createTaskNode(`card-${index}`, data, { x: 20 + (index % 10) * 218, y: 110 + Math.floor(index / 10) * 202 }));
  }
  const document: ProjectDocument = { ...createEmptyProject(), name: 'Pictures', nodes, viewport: { x: 0, y: 0, zoom: 0.5 } };
  return serializeProject(document, true);
}

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-picture-save-'));
  mkdirSync(join(folder, 'pictures'));
  // Each differs in its bytes, so no two cards share a drawing.
  for (let index = 0; index < PICTURES; index += 1) writeFileSync(join(folder, 'pictures', `runaway-${index}.svg`), FOREIGN_ATTRIBUTE_SVG.replace('</svg>', `<!-- ${index} --></svg>`));
});

/** Opens the project in a fresh editor and answers the median and largest of its saves' answer times. */
async function savesOnce(pictures: boolean): Promise<{ median: number; largest: number }> {
  const editor: Editor = await launchEditor([], CPU_PAINTING);
  try {
    const driver = automationDriver(editor.automation);
    const path = join(folder, pictures ? 'with-pictures.kelvaris' : 'without-pictures.kelvaris');
    const text = project(pictures);
    writeFileSync(path, text);
    const opened = (await driver.send({ file: { op: 'open', path, document: JSON.parse(text) } }, 120_000)) as { ok: boolean };
    if (!opened.ok) throw new Error(`the open failed: ${JSON.stringify(opened)}`);
    await driver.send(plan({ op: 'view.set', focus: true, inspectorVisible: false }), 120_000);
    await pause(SETTLE_MS);
    const waits: number[] = [];
    for (let save = 0; save < SAVES; save += 1) {
      const sent = performance.now();
      const reply = (await driver.send({ file: { op: 'save' } }, 120_000)) as { ok: boolean };
      if (!reply.ok) throw new Error(`a save failed: ${JSON.stringify(reply)}`);
      waits.push(performance.now() - sent);
      await pause(sent + SAVE_EVERY_MS - performance.now());
    }
    return { median: median(waits), largest: Math.max(...waits) };
  } finally {
    await editor.stop();
  }
}

it('saves a project while 40 runaway pictures draw, against the same save with no pictures', async () => {
  if (!existsSync(EXECUTABLE)) {
    console.log('no editor build: run scripts/bench.sh, which builds it; the benchmark is left out');
    return;
  }
  const [plainRuns, drawingRuns] = await inTurn(RUNS, () => savesOnce(false), () => savesOnce(true));
  const runs = { plain: plainRuns, drawing: drawingRuns };
  const summary = (each: { median: number; largest: number }[]) => ({
    'save median ms': ms(median(each.map((run) => run.median))),
    'save largest ms': ms(median(each.map((run) => run.largest))),
  });
  const [plain, drawing] = [summary(runs.plain), summary(runs.drawing)];
  console.log('each run, ms [save median, save largest]:', JSON.stringify({ plain: runs.plain.map(Object.values), drawing: runs.drawing.map(Object.values) }, (_, value) => (typeof value === 'number' ? Math.round(value) : value)));
  console.log(`${PICTURES} image cards, ${SAVES} saves ${SAVE_EVERY_MS} ms apart from ${SETTLE_MS} ms after the open's reply, fresh editor each run, median of ${RUNS} runs`);
  console.table([
    { project: 'no pictures', ...plain, ratio: 1 },
    { project: '40 runaway pictures drawing', ...drawing, ratio: ratio(drawing['save median ms'], plain['save median ms']), goal: 'ratio <= 1.5' },
  ]);
});
