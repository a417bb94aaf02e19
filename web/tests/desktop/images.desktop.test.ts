// SVG pictures in the real editor: one whose entities expand too far, or that
// asks for more work than the page can give (nested uses, long marked paths,
// long runs of text, costly filters, pictures nested as data), is kept from
// the web engine, which would spin on it for minutes or grow by gigabytes, so
// the page keeps answering and stays small; ordinary ones are shown.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import type { ImageReference } from '../../src/model/links';
import type { GraphNode, ProjectDocument } from '../../src/model/records';
import { costlyPictures, longEntitySvg, NESTED_ENTITY_SVG, ordinaryPictures, SHORT_ENTITY_FILL, SHORT_ENTITY_SVG } from '../../src/model/svgSamples.testing';
import { serializeProject } from '../../src/model/write';
import { CPU_PAINTING, findMainWindow, launchEditor, pixelsOfColour, waitFor, webProcessOf, windowImage, type Editor } from './harness';

let editor: Editor | undefined;
afterEach(async () => {
  // Kills the editor and its web process, which on a page that hangs would spin on.
  await editor?.stop();
  editor = undefined;
});

/** Far longer than a request takes on an editor that answers, far shorter than a hung page spins. */
const ANSWER_BOUND_MS = 20_000;
/** Fewer pixels than one picture of the size placed here shows, more than any other drawing of that colour. */
const PICTURE_PIXELS = 10_000;
const SECOND_FILL = [0, 255, 255] as const;

const COSTLY = costlyPictures();
const ORDINARY = ordinaryPictures();

const PICTURES: Record<string, string> = {
  'nested.svg': NESTED_ENTITY_SVG,
  'long.svg': longEntitySvg(),
  'short.svg': SHORT_ENTITY_SVG,
  'second.svg': SHORT_ENTITY_SVG.replace('#FF00FF', '#00FFFF'),
  ...Object.fromEntries(COSTLY.map(([, svg], index) => [`costly-${index}.svg`, svg])),
  ...Object.fromEntries(ORDINARY.map(([, svg], index) => [`ordinary-${index}.svg`, svg])),
};

const embedded = (name: string): ImageReference => ({ mode: 'embedded', name, mimeType: 'image/svg+xml', data: Buffer.from(PICTURES[name]).toString('base64') });

/** Image nodes in two rows of three, all inside the window's view at zoom 1. */
const PLACES = [20, 260, 500].flatMap((x) => [20, 360].map((y) => ({ x, y })));

interface Reply {
  ok: boolean;
  results?: { value: any }[];
}

/** The largest the web process was, in megabytes: the editor's page takes a few hundred. */
function webProcessPeakMegabytes(): number {
  const pid = webProcessOf(editor!.process.pid!);
  if (pid === undefined) throw new Error('no web process');
  const peak = /^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(peak![1]) / 1024;
}

async function started() {
  editor = await launchEditor([], CPU_PAINTING);
  const folder = join(editor.home, 'pictures');
  mkdirSync(folder);
  for (const [name, text] of Object.entries(PICTURES)) writeFileSync(join(folder, name), text);
  const driver = automationDriver(editor.automation);
  const send = (body: object) => driver.send(body, ANSWER_BOUND_MS) as Promise<Reply>;
  return { window: await findMainWindow(), home: editor.home, folder, send };
}

/** Waits until the window shows a picture of the colour. */
function shown(window: string, fill: readonly number[], what: string): Promise<true> {
  return waitFor(() => (pixelsOfColour(windowImage(window), fill) >= PICTURE_PIXELS ? true : undefined), what, 30_000);
}

/** A new project of image nodes, one per picture at the place `at` gives it, seen at `zoom`. */
function placing(name: string, images: ImageReference[], at: (index: number) => { x: number; y: number }, zoom: number) {
  return plan(
    { op: 'project.new', name },
    ...images.map((image, index) => ({ op: 'node.create', kind: 'image', title: `p${index}`, at: at(index), imageSize: { width: 220, height: 220 }, image })),
    { op: 'view.viewport', x: 0, y: 0, zoom },
  );
}

const imagesOf = (document: ProjectDocument) => document.nodes.map((node) => (node.data as { image?: ImageReference }).image);

it('keeps the page answering when a plan places SVGs whose entities expand too far, linked or embedded, and shows ordinary ones', async () => {
  const { window, folder, send } = await started();
  const images: ImageReference[] = [
    { mode: 'link', path: join(folder, 'nested.svg') },
    { mode: 'link', path: join(folder, 'long.svg') },
    embedded('nested.svg'),
    embedded('long.svg'),
    { mode: 'link', path: join(folder, 'short.svg') },
    embedded('second.svg'),
  ];
  const placed = await send(placing('Pictures', images, (index) => PLACES[index], 1));
  expect(placed.ok).toBe(true);
  expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);

  // Both ordinary pictures come up, the linked one and the embedded one.
  await shown(window, SHORT_ENTITY_FILL, 'the linked ordinary SVG');
  await shown(window, SECOND_FILL, 'the embedded ordinary SVG');
  // The page still answers, and the document holds every picture as placed.
  const exported = await send(plan({ op: 'project.export' }));
  expect(imagesOf(exported.results![0].value)).toEqual(images);
});

it('keeps the page answering when a saved project that links such an SVG is opened', async () => {
  const { window, home, send } = await started();
  const node = (index: number, image: ImageReference): GraphNode =>
    createTaskNode(`p${index}`, { ...DEFAULT_CUSTOM_NODE, title: `p${index}`, kind: 'image', glyph: 'image', image, imageSize: { width: 220, height: 220 } }, PLACES[index]);
  // Links relative to the project's folder.
  const images: ImageReference[] = [{ mode: 'link', path: 'pictures/nested.svg' }, { mode: 'link', path: 'pictures/long.svg' }, { mode: 'link', path: 'pictures/short.svg' }];
  const project: ProjectDocument = { ...createEmptyProject(), name: 'Saved pictures', nodes: images.map((image, index) => node(index, image)), viewport: { x: 0, y: 0, zoom: 1 } };
  const path = join(home, 'pictures.kelvaris');
  writeFileSync(path, serializeProject(project, true));

  expect(await send({ file: { op: 'open', path, document: project } })).toMatchObject({ ok: true });
  expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
  await shown(window, SHORT_ENTITY_FILL, 'the ordinary SVG');
  const exported = await send(plan({ op: 'project.export' }));
  expect(imagesOf(exported.results![0].value)).toEqual(images);
});

it('keeps the page answering and the web process small when a plan places SVGs that ask for too much work, linked or embedded, and shows ordinary ones', async () => {
  const { window, folder, send } = await started();
  const costly: ImageReference[] = COSTLY.flatMap((_, index) => [{ mode: 'link', path: join(folder, `costly-${index}.svg`) }, embedded(`costly-${index}.svg`)]);
  // Every costly picture in view at once, so the engine would lay out and paint each one.
  const grid = (index: number) => ({ x: (index % 6) * 240, y: Math.floor(index / 6) * 240 });
  const placed = await send(placing('Costly pictures', costly, grid, 0.5));
  expect(placed.ok).toBe(true);
  // Each picture has had time to be read and refused; the page answers throughout.
  for (let round = 0; round < 5; round += 1) {
    expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
    await new Promise((done) => setTimeout(done, 1000));
  }
  expect(imagesOf((await send(plan({ op: 'project.export' }))).results![0].value)).toEqual(costly);
  expect(webProcessPeakMegabytes()).toBeLessThan(1024);

  // Ordinary pictures of the same shapes come up, linked and embedded.
  const ordinary: ImageReference[] = ORDINARY.map((_, index) => (index % 2 === 0 ? { mode: 'link', path: join(folder, `ordinary-${index}.svg`) } : embedded(`ordinary-${index}.svg`)));
  const shownPlan = await send(placing('Ordinary pictures', ordinary, (index) => PLACES[index], 1));
  expect(shownPlan.ok).toBe(true);
  // Each ordinary picture is mostly the magenta square.
  await waitFor(() => (pixelsOfColour(windowImage(window), SHORT_ENTITY_FILL) >= ordinary.length * PICTURE_PIXELS ? true : undefined), 'the ordinary SVGs', 30_000);
  expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
});
