// Pictures that cost a web engine seconds or gigabytes, in the real editor:
// the page keeps answering, the editor and everything it started stay under
// 2 GB, the document keeps each reference, and ordinary pictures (an SVG, a
// 24-megapixel PNG) still show, also after a costly one has been given up on.
// A bitmap small in pixels whose decoding costs as much as many pictures is
// not the page's to decode: the page answers as quickly as without it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { bigPng, hostilePictures, manyScanJpeg, ORDINARY_FILL, ORDINARY_SVG, PNG_FILL } from '../../src/model/hostilePictures.testing';
import type { ImageMimeType, ImageReference } from '../../src/model/links';
import type { ProjectDocument } from '../../src/model/records';
import { CPU_PAINTING, findMainWindow, launchEditor, pause, pixelsOfColour, treePeakMegabytes, waitFor, windowImage, type Editor } from './harness';

let editor: Editor | undefined;
afterEach(async () => {
  // Kills the editor, its web process and whatever drew pictures for it.
  await editor?.stop();
  editor = undefined;
});

/** Far longer than a request takes on a page that answers (tens of milliseconds), far shorter than a picture the engine spins on. */
const ANSWER_BOUND_MS = 3_000;
/** An answer as quick as from a page with no costly picture. */
const QUICK_ANSWER_MS = 1_000;
/** Placing pictures also starts reading them, so its reply may take a little longer. */
const PLAN_BOUND_MS = 15_000;
const MEMORY_BOUND_MB = 2048;
/** Fewer pixels than one picture of the size placed here shows, more than any other drawing of that colour. */
const PICTURE_PIXELS = 10_000;
const SECOND_FILL = [0, 200, 255] as const;
const SECOND_SVG = ORDINARY_SVG.replace('#00A050', '#00C8FF');

interface Reply {
  ok: boolean;
  results?: { value: any }[];
}

const HOSTILE = hostilePictures().map((picture, index) => ({ ...picture, file: `hostile-${index}.${picture.type === 'image/gif' ? 'gif' : 'svg'}` }));

async function started() {
  editor = await launchEditor([], CPU_PAINTING);
  const folder = join(editor.home, 'pictures');
  mkdirSync(folder);
  for (const picture of HOSTILE) writeFileSync(join(folder, picture.file), picture.bytes);
  writeFileSync(join(folder, 'ordinary.svg'), ORDINARY_SVG);
  writeFileSync(join(folder, 'second.svg'), SECOND_SVG);
  writeFileSync(join(folder, 'big.png'), bigPng());
  const driver = automationDriver(editor.automation);
  const send = (body: object, bound = ANSWER_BOUND_MS) => driver.send(body, bound) as Promise<Reply>;
  return { window: await findMainWindow(), folder, send, pid: editor.process.pid! };
}

const embedded = (name: string, mimeType: ImageMimeType, bytes: Uint8Array | string): ImageReference => ({
  mode: 'embedded',
  name,
  mimeType,
  data: Buffer.from(bytes).toString('base64'),
});

/** Image nodes in two rows of four, all inside the window's view at zoom 1. */
const PLACES = [20, 260, 500, 740].flatMap((x) => [20, 300].map((y) => ({ x, y })));

const node = (image: ImageReference, index: number) => ({ op: 'node.create', kind: 'image', title: `p${index}`, at: PLACES[index], imageSize: { width: 220, height: 220 }, image });

/** A new project of image nodes, one per picture in `PLACES` order, seen at zoom 1. */
const placing = (images: ImageReference[]) => plan({ op: 'project.new', name: 'Pictures' }, ...images.map(node), { op: 'view.viewport', x: 0, y: 0, zoom: 1 });

const imagesOf = (document: ProjectDocument) => document.nodes.map((entry) => (entry.data as { image?: ImageReference }).image);

/**
 * Asks for the project's status once a second for `seconds` seconds; each
 * answer must come within `bound`. Answers the largest the editor and its
 * descendants were meanwhile, in megabytes (a process that ended counts only
 * while it lived, so it is read each second).
 */
async function keepsAnswering(send: (body: object, bound?: number) => Promise<Reply>, pid: number, seconds: number, bound = ANSWER_BOUND_MS): Promise<number> {
  let largest = 0;
  for (let round = 0; round < seconds; round += 1) {
    expect((await send(plan({ op: 'project.status' }), bound)).ok).toBe(true);
    largest = Math.max(largest, treePeakMegabytes(pid));
    await pause(1000);
  }
  return largest;
}

/** Waits until the window shows at least `pictures` pictures' worth of the colour. */
function shown(window: string, fill: readonly number[], what: string, pictures = 1): Promise<true> {
  return waitFor(() => (pixelsOfColour(windowImage(window), fill) >= pictures * PICTURE_PIXELS ? true : undefined), what, 30_000);
}

describe('a picture that costs the engine far more than its size', () => {
  it.each(HOSTILE)('$name, linked and embedded: the page answers, the editor stays small, the document keeps both', async ({ file, type, bytes }) => {
    const { folder, send, pid } = await started();
    const images: ImageReference[] = [{ mode: 'link', path: join(folder, file) }, embedded(file, type, bytes)];
    expect((await send(placing(images), PLAN_BOUND_MS)).ok).toBe(true);

    expect(await keepsAnswering(send, pid, 8)).toBeLessThan(MEMORY_BOUND_MB);
    expect(imagesOf((await send(plan({ op: 'project.export' }))).results![0].value)).toEqual(images);
  });
});

describe('a bitmap whose decoding costs far more than its pixels', () => {
  it('a 2,048² JPEG of 150,000 scans, linked and embedded: the page answers within a second throughout', async () => {
    const { folder, send, pid } = await started();
    const scans = manyScanJpeg();
    writeFileSync(join(folder, 'scans.jpg'), scans);
    const images: ImageReference[] = [{ mode: 'link', path: join(folder, 'scans.jpg') }, embedded('scans.jpg', 'image/jpeg', scans)];
    expect((await send(placing(images), PLAN_BOUND_MS)).ok).toBe(true);
    // The first answer after placing them is the placing's own time: moving and reading 5 MB of pictures.
    expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
    // Decoded by the page, it held it for 15 s and more from about when it was placed.
    expect(await keepsAnswering(send, pid, 8, QUICK_ANSWER_MS)).toBeLessThan(MEMORY_BOUND_MB);
  });
});

describe('ordinary pictures', () => {
  it('shows an SVG linked and embedded and a 24-megapixel PNG linked', async () => {
    const { window, folder, send, pid } = await started();
    const images: ImageReference[] = [
      { mode: 'link', path: join(folder, 'ordinary.svg') },
      embedded('ordinary.svg', 'image/svg+xml', ORDINARY_SVG),
      { mode: 'link', path: join(folder, 'big.png') },
    ];
    expect((await send(placing(images), PLAN_BOUND_MS)).ok).toBe(true);

    await shown(window, ORDINARY_FILL, 'both ordinary SVGs', 2);
    await shown(window, PNG_FILL, 'the PNG');
    expect(await keepsAnswering(send, pid, 2)).toBeLessThan(MEMORY_BOUND_MB);
  });

  it('stay shown while a costly picture is given up on, and a picture placed after it shows', async () => {
    const { window, folder, send, pid } = await started();
    const ordinary: ImageReference[] = [{ mode: 'link', path: join(folder, 'ordinary.svg') }, { mode: 'link', path: join(folder, 'big.png') }];
    expect((await send(placing(ordinary), PLAN_BOUND_MS)).ok).toBe(true);
    await shown(window, ORDINARY_FILL, 'the SVG');
    await shown(window, PNG_FILL, 'the PNG');

    // The costliest of the hostile pictures for the engine: nested uses in an escaped data: URL.
    const costly = HOSTILE.find((picture) => picture.name.includes('<use>'))!;
    expect((await send(plan(node({ mode: 'link', path: join(folder, costly.file) }, 2)), PLAN_BOUND_MS)).ok).toBe(true);
    expect(await keepsAnswering(send, pid, 7)).toBeLessThan(MEMORY_BOUND_MB);
    expect(pixelsOfColour(windowImage(window), ORDINARY_FILL)).toBeGreaterThanOrEqual(PICTURE_PIXELS);
    expect(pixelsOfColour(windowImage(window), PNG_FILL)).toBeGreaterThanOrEqual(PICTURE_PIXELS);

    expect((await send(plan(node({ mode: 'link', path: join(folder, 'second.svg') }, 3)), PLAN_BOUND_MS)).ok).toBe(true);
    await shown(window, SECOND_FILL, 'the SVG placed after the costly one');
  });
});
