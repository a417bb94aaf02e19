// Heavy but ordinary SVGs (2,000 labels; a showcase of filters), which the
// drawing program alone draws in a second or two of processor time, show on
// their cards in the real editor, also while every core is kept busy by
// processes that are none of the editor's: the drawing is billed its own
// processor time, not the machine's, and waits for the processor without
// being given up on.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { FILTERS_FILL, filtersSvg, LABELS_FILL, labelsSvg } from '../../src/model/heavyPictures.testing';
import type { ImageReference } from '../../src/model/links';
import { CPU_PAINTING, findMainWindow, launchEditor, pixelsOfColour, waitFor, windowImage } from './harness';

const cleanups: (() => unknown)[] = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

/** Placing pictures also starts reading them, so its reply may take a little longer. */
const PLAN_BOUND_MS = 15_000;
/**
 * Each picture shows within this of being placed: a first try, then a full
 * one of a second or two of processor time, with every core shared with a
 * busy process (and on a shared machine, with more).
 */
const SHOWN_WITHIN_MS = 120_000;
/** Fewer pixels of its band's colour than one card of either picture shows (about 3,500), more than anything else shows of it. */
const BAND_PIXELS = 1_500;

/** A process that spins on one core until it is killed. */
function spinner(): ChildProcess {
  const child = spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' });
  cleanups.push(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  });
  return child;
}

const PICTURES = [
  { file: 'labels.svg', svg: labelsSvg(), fill: LABELS_FILL, what: '2,000 labels' },
  { file: 'filters.svg', svg: filtersSvg(), fill: FILTERS_FILL, what: 'the showcase of filters' },
];

/** Image cards in two rows of two, all inside the window's view at zoom 1. */
const card = (image: ImageReference, index: number) => ({
  op: 'node.create',
  kind: 'image',
  title: `p${index}`,
  at: { x: 20 + (index % 2) * 240, y: 20 + Math.floor(index / 2) * 280 },
  imageSize: { width: 220, height: 220 },
  image,
});

describe('heavy ordinary SVGs on cards', () => {
  it.each([
    { load: 'a quiet machine', spinners: 0 },
    { load: 'a busy process on every core', spinners: availableParallelism() },
  ])('show, linked and embedded, on $load', async ({ spinners }) => {
    const editor = await launchEditor([], CPU_PAINTING);
    cleanups.push(() => editor.stop());
    const folder = join(editor.home, 'pictures');
    mkdirSync(folder);
    for (const { file, svg } of PICTURES) writeFileSync(join(folder, file), svg);
    const window = await findMainWindow();
    for (let count = 0; count < spinners; count += 1) spinner();

    const images = PICTURES.flatMap(({ file, svg }): ImageReference[] => [
      { mode: 'link', path: join(folder, file) },
      { mode: 'embedded', name: file, mimeType: 'image/svg+xml', data: Buffer.from(svg).toString('base64') },
    ]);
    const placing = plan({ op: 'project.new', name: 'Heavy' }, ...images.map(card), { op: 'view.viewport', x: 0, y: 0, zoom: 1 });
    expect(((await automationDriver(editor.automation).send(placing, PLAN_BOUND_MS)) as { ok: boolean }).ok).toBe(true);

    for (const { fill, what } of PICTURES)
      await waitFor(
        () => (pixelsOfColour(windowImage(window), fill) >= 2 * BAND_PIXELS ? true : undefined),
        `both cards of ${what} showing their picture`,
        SHOWN_WITHIN_MS,
      );
  });
});
