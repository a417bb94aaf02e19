// PNG export of 500 nodes in the editor page against Chromium's own
// screenshot of the same area at the same scale, in the same run. The project
// is a grid of 500 task nodes in rows of 25, each wired to the next, restored as
// the workspace draft and fitted to the view. The export runs as a user runs
// it: the file menu's export command (the capture), then the dialog's export
// button with both margins at 0 until the download starts (render, encode,
// save). The screenshot is taken in a window large enough to show the whole
// grid at zoom 1, clipped to the grid and scaled to the export's image size.
// Nothing is asserted.
import { it } from 'vitest';
import { browserSession } from '../web/tests/browser/harness';
import { nodeSize } from '../web/src/model/size';
import { EXPORT_PADDING } from '../web/src/canvas/export/size';
import { gridProject, median, ms, ratio } from './generators';
import { openEditor } from './editorPage';

const COUNT = 500;
const COLUMNS = 25;
const RUNS = 3;
const OFFSET = 40;

const session = browserSession();


/** The grid's node box in flow units, with the export's padding. */
function paddedContent(): { width: number; height: number } {
  const { nodes } = gridProject(COUNT, undefined, COLUMNS);
  let right = 0;
  let bottom = 0;
  for (const node of nodes) {
    const size = nodeSize(node);
    right = Math.max(right, node.position.x + size.width);
    bottom = Math.max(bottom, node.position.y + size.height);
  }
  return { width: right + 2 * EXPORT_PADDING, height: bottom + 2 * EXPORT_PADDING };
}

it(`PNG export of ${COUNT} nodes against the browser's screenshot of the same area`, async () => {
  const editor = await openEditor(session.browser, session.site.url, gridProject(COUNT, undefined, COLUMNS));
  const { page } = editor;
  const captures: number[] = [];
  const exports: number[] = [];
  let image = { width: 0, height: 0 };
  for (let run = 0; run < RUNS; run += 1) {
    const started = performance.now();
    await page.click('.file-menu-button');
    await page.getByRole('menuitem', { name: 'Export high-resolution PNG' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Export PNG' }).waitFor();
    captures.push(performance.now() - started);
    for (const field of await dialog.locator('input[type="number"]').all()) await field.fill('0');
    const [width, height] = ((await dialog.locator('.png-export-size').textContent()) ?? '').match(/\d+/g)!.map(Number);
    image = { width, height };
    const exported = performance.now();
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 600_000 }), dialog.getByRole('button', { name: 'Export PNG' }).click()]);
    await download.path();
    exports.push(performance.now() - exported);
    await dialog.waitFor({ state: 'detached' });
  }
  if (editor.errors.length > 0) throw new Error(`page errors: ${editor.errors.join('; ')}`);
  await page.context().close();

  // The same area: the padded grid at the export's scale, so the same pixels.
  const content = paddedContent();
  const scale = image.width / content.width;
  const clip = { width: image.width / scale, height: image.height / scale };
  const shown = await openEditor(session.browser, session.site.url, gridProject(COUNT, { x: OFFSET + EXPORT_PADDING, y: OFFSET + EXPORT_PADDING, zoom: 1 }, COLUMNS));
  const big = shown.page;
  await big.setViewportSize({ width: Math.ceil(clip.width + 2 * OFFSET + 600), height: Math.ceil(clip.height + 2 * OFFSET + 300) });
  await big.waitForTimeout(2000);
  const stage = (await big.locator('.react-flow').boundingBox())!;
  const cdp = await big.context().newCDPSession(big);
  const shots: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const started = performance.now();
    await cdp.send('Page.captureScreenshot', {
      format: 'png',
      clip: { x: stage.x + OFFSET, y: stage.y + OFFSET, width: clip.width, height: clip.height, scale },
    });
    shots.push(performance.now() - started);
  }
  await big.context().close();

  console.log(`${COUNT} nodes, image ${image.width} x ${image.height} pixels at scale ${scale.toFixed(3)}, median of ${RUNS}`);
  console.table([
    { step: 'browser screenshot of the area', ms: ms(median(shots)), ratio: 1 },
    { step: 'export: render, encode, save', ms: ms(median(exports)), ratio: ratio(median(exports), median(shots)), goal: 'ratio <= 3' },
    { step: 'export command: capture', ms: ms(median(captures)) },
  ]);
});
