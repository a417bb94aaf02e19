// SVGs look on a card as the web engine shows them: HTML labels in a
// foreignObject (a switch's HTML branch taken over its text fallback), the
// root's own background, text on a path, and a picture that states no size,
// each linked and embedded, in the real editor.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import type { ImageReference } from '../../src/model/links';
import { CPU_PAINTING, findMainWindow, launchEditor, pixelsOfColour, waitFor, windowImage, type Editor } from './harness';

let editor: Editor | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

const PLAN_BOUND_MS = 15_000;
const SHOWN_WITHIN_MS = 60_000;

const SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"';
const HTML = 'http://www.w3.org/1999/xhtml';

interface Look {
  name: string;
  svg: string;
  /** A colour only this picture shows, and how many of its pixels one picture shows at least. */
  colour: readonly number[];
  pixels: number;
  /** A colour the picture must not show (a fallback the engine does not take). */
  absent?: readonly number[];
  /** The canvas's zoom, and so the drawing's scale. */
  zoom?: number;
}

const LOOKS: Look[] = [
  {
    name: 'a diagram label of HTML in a foreignObject',
    svg:
      `${SVG_OPEN} width="200" height="80" viewBox="0 0 200 80"><style>#d .nodeLabel{color:rgb(200,0,180);font:bold 40px sans-serif}</style>` +
      `<g id="d"><rect width="200" height="80" fill="rgb(40,40,40)"/><g class="label" transform="translate(10,10)">` +
      `<foreignObject width="180" height="60"><div xmlns="${HTML}" style="display:inline-block;white-space:nowrap">` +
      `<span class="nodeLabel">Words</span></div></foreignObject></g></g></svg>`,
    colour: [200, 0, 180],
    pixels: 300,
  },
  {
    name: 'a switch of an HTML label and a text fallback',
    svg:
      `${SVG_OPEN} width="200" height="80"><switch>` +
      `<foreignObject width="200" height="80" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility">` +
      `<div xmlns="${HTML}" style="display:flex;align-items:center;justify-content:center;width:200px;height:80px">` +
      `<div style="color:rgb(0,170,90);font:bold 40px sans-serif">Lamp</div></div></foreignObject>` +
      `<text x="10" y="50" font-size="40" font-weight="bold" fill="rgb(255,120,0)">Lamp…</text></switch>` +
      // A warning for viewers that draw no HTML, behind an empty branch the engine takes.
      `<switch><g requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility"/>` +
      `<text x="100" y="78" text-anchor="middle" font-size="10" fill="rgb(255,120,0)">Text is not SVG</text></switch></svg>`,
    colour: [0, 170, 90],
    pixels: 300,
    absent: [255, 120, 0],
  },
  {
    name: "the root's own background",
    svg: `${SVG_OPEN} width="200" height="100" style="background-color: rgb(255,236,120)"><circle cx="100" cy="50" r="20" fill="rgb(20,20,20)"/></svg>`,
    colour: [255, 236, 120],
    pixels: 10_000,
  },
  {
    name: 'text on a path',
    svg:
      `${SVG_OPEN} width="300" height="120"><path id="curve" d="M10 100 Q150 0 290 100" fill="none"/>` +
      `<text font-size="34" font-weight="bold" fill="rgb(30,110,255)"><textPath xlink:href="#curve">Along the curve</textPath></text></svg>`,
    colour: [30, 110, 255],
    pixels: 300,
  },
  {
    name: 'a picture that states no size',
    svg: `${SVG_OPEN}><rect width="300" height="150" fill="rgb(150,60,255)"/></svg>`,
    colour: [150, 60, 255],
    // The engine's default 300 x 150 shrunk into the card's room of about 220
    // pixels across, at a scale of 1.5: drawn for its own size at that scale,
    // not at 1/1.5 of it in a corner.
    pixels: 35_000,
    zoom: 1.5,
  },
];

/** Two image nodes side by side, in view up to a zoom of 1.5. */
const node = (image: ImageReference, index: number) => ({
  op: 'node.create',
  kind: 'image',
  title: `p${index}`,
  at: { x: 20 + index * 270, y: 20 },
  imageSize: { width: 240, height: 240 },
  image,
});

describe('an SVG looks as the engine shows it', () => {
  it.each(LOOKS)('$name, linked and embedded', async ({ svg, colour, pixels, absent, zoom = 1 }) => {
    editor = await launchEditor([], CPU_PAINTING);
    const folder = join(editor.home, 'pictures');
    mkdirSync(folder);
    writeFileSync(join(folder, 'look.svg'), svg);
    const images: ImageReference[] = [
      { mode: 'link', path: join(folder, 'look.svg') },
      { mode: 'embedded', name: 'look.svg', mimeType: 'image/svg+xml', data: Buffer.from(svg).toString('base64') },
    ];
    const driver = automationDriver(editor.automation);
    const placed = (await driver.send(
      plan({ op: 'project.new', name: 'Looks' }, ...images.map(node), { op: 'view.viewport', x: 0, y: 0, zoom }),
      PLAN_BOUND_MS,
    )) as { ok: boolean };
    expect(placed.ok).toBe(true);

    const window = await findMainWindow();
    const dump = await waitFor(
      () => {
        const image = windowImage(window);
        return pixelsOfColour(image, colour, 12) >= 2 * pixels ? image : undefined;
      },
      `both pictures showing ${pixels} pixels of rgb(${colour.join(',')}) each`,
      SHOWN_WITHIN_MS,
    );
    if (absent) expect(pixelsOfColour(dump, absent, 12)).toBe(0);
  });
});
