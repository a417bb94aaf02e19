// SVG pictures in the real editor: one whose entities expand too far is kept
// from the web engine, which would spin on it for minutes, so the page keeps
// answering; an ordinary one with a few short entities is shown.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import type { ImageReference } from '../../src/model/links';
import type { GraphNode, ProjectDocument } from '../../src/model/records';
import { longEntitySvg, NESTED_ENTITY_SVG, SHORT_ENTITY_FILL, SHORT_ENTITY_SVG } from '../../src/model/svgSamples.testing';
import { serializeProject } from '../../src/model/write';
import { CPU_PAINTING, findMainWindow, launchEditor, pixelsOfColour, waitFor, windowImage, type Editor } from './harness';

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

const PICTURES: Record<string, string> = {
  'nested.svg': NESTED_ENTITY_SVG,
  'long.svg': longEntitySvg(),
  'short.svg': SHORT_ENTITY_SVG,
  'second.svg': SHORT_ENTITY_SVG.replace('#FF00FF', '#00FFFF'),
};

const embedded = (name: string): ImageReference => ({ mode: 'embedded', name, mimeType: 'image/svg+xml', data: Buffer.from(PICTURES[name]).toString('base64') });

/** Image nodes in two rows of three, all inside the window's view at zoom 1. */
const PLACES = [20, 260, 500].flatMap((x) => [20, 360].map((y) => ({ x, y })));

interface Reply {
  ok: boolean;
  results?: { value: any }[];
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
  const placed = await send(
    plan(
      { op: 'project.new', name: 'Pictures' },
      ...images.map((image, index) => ({ op: 'node.create', kind: 'image', title: `p${index}`, at: PLACES[index], imageSize: { width: 220, height: 220 }, image })),
      { op: 'view.viewport', x: 0, y: 0, zoom: 1 },
    ),
  );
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
