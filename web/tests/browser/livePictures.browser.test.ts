import { resolve } from 'node:path';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { screenshotColours } from './canvasHarness';
import { browserSession, openPage } from './harness';
import type { DrawOutcome, StartOptions } from './pages/picturesPage';

// Pictures as the engine shows them, drawn by the sandboxed frame drawer: bytes
// the page holds come back as pixels whatever they hold (HTML labels too), and
// a web picture the frame loads by its address is shown live; what the screen
// shows of each is counted by colour.
const TEST_PAGES = process.env.KELVARIS_TEST_PAGES ?? resolve(__dirname, '../../dist-test');
const session = browserSession(TEST_PAGES);

const XHTML = 'http://www.w3.org/1999/xhtml';
const label = (words: string) => `<div xmlns="${XHTML}" style="width:200px;height:80px;background:#ff0000;color:#000000;font:bold 36px sans-serif">${words}</div>`;

/** The shapes diagram tools write, each marked in colours a count can tell apart. */
const SHAPES = {
  'a label in HTML in a foreignObject': `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><foreignObject x="20" y="20" width="200" height="80">${label('Start')}</foreignObject></svg>`,
  'a switch whose first branch is HTML, its fallback text blue': `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><switch><foreignObject x="20" y="20" width="200" height="80" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility">${label('Lamp')}</foreignObject><text x="5" y="110" font-size="14" fill="#0000ff">Text is not SVG - cannot display</text></switch></svg>`,
  'a white background on the root element': '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120" style="background-color: white"><text x="20" y="75" font-size="40" fill="#000000">Dark</text></svg>',
  'words on a text path': '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><path id="p" d="M10 90 Q120 0 230 90" fill="none"/><text font-size="30" fill="#000000"><textPath href="#p">Curved words</textPath></text></svg>',
  'no size at all': '<svg xmlns="http://www.w3.org/2000/svg"><rect width="100%" height="100%" fill="#ff0000"/></svg>',
} as const;
type Shape = keyof typeof SHAPES;

const requests = new Map<string, number>();
let pictures: Server | undefined;
let picturesUrl = '';
beforeAll(async () => {
  pictures = createServer((request, response) => {
    const [, leave, index] = new URL(request.url ?? '/', 'http://x').pathname.split('/');
    const svg = Object.values(SHAPES)[Number(index)];
    requests.set(request.url ?? '', (requests.get(request.url ?? '') ?? 0) + 1);
    response.writeHead(svg ? 200 : 404, {
      'Content-Type': 'image/svg+xml',
      'Cache-Control': 'no-store',
      ...(leave === 'shared' ? { 'Access-Control-Allow-Origin': '*' } : {}),
    });
    response.end(svg);
  });
  await new Promise<void>((done) => pictures!.listen(0, '127.0.0.1', done));
  picturesUrl = `http://127.0.0.1:${(pictures.address() as AddressInfo).port}/`;
});
afterAll(() => new Promise<void>((done) => (pictures ? pictures.close(() => done()) : done())));

let page: Page | undefined;
afterEach(async () => {
  await page?.context().close();
  page = undefined;
});

async function picturesPage(): Promise<Page> {
  page = (await openPage(session.browser, `${session.site.url}pictures.html`)).page;
  await page.waitForFunction(() => window.__pictures !== undefined);
  return page;
}

type Box = { width: number; height: number };

async function drawn(on: Page, picture: string | { url: string }, box: Box, options: StartOptions = {}): Promise<DrawOutcome> {
  const drawing = await on.evaluate(([picture, box, options]) => window.__pictures.start(picture, box, 1, options), [picture, box, options] as const);
  return on.evaluate((drawing) => window.__pictures.outcome(drawing), drawing);
}

const BACKDROP = [16, 32, 48];

/** Shows a kept picture as a card does and counts the screen's pixels of each colour. */
async function shownColours(on: Page, kept: number, box: Box) {
  await on.evaluate(([kept, box, backdrop]) => window.__pictures.show(kept, box, backdrop), [kept, box, `rgb(${BACKDROP.join(',')})`] as const);
  return screenColours(on, box);
}

/** The screen's pixels of each colour in `box` at the top left. */
async function screenColours(on: Page, box: Box) {
  const rgb = await screenshotColours(on, { x: 0, y: 0, ...box });
  const count = { red: 0, blue: 0, black: 0, white: 0, backdrop: 0 };
  for (let at = 0; at < rgb.length; at += 3) {
    const [r, g, b] = [rgb[at], rgb[at + 1], rgb[at + 2]];
    if (r > 200 && g < 60 && b < 60) count.red += 1;
    else if (b > 200 && r < 60 && g < 60) count.blue += 1;
    else if (r < 60 && g < 60 && b < 60 && !(r === BACKDROP[0] && g === BACKDROP[1] && b === BACKDROP[2])) count.black += 1;
    else if (r > 235 && g > 235 && b > 235) count.white += 1;
    else if (r === BACKDROP[0] && g === BACKDROP[1] && b === BACKDROP[2]) count.backdrop += 1;
  }
  return count;
}

const BOX = { width: 400, height: 300 };
type Where = 'embedded' | 'linked, shared with other sites' | 'linked, kept from other sites';

function sourceOf(shape: Shape, where: Where): string | { url: string } {
  if (where === 'embedded') return SHAPES[shape];
  const index = Object.keys(SHAPES).indexOf(shape);
  return { url: `${picturesUrl}${where === 'linked, shared with other sites' ? 'shared' : 'kept'}/${index}` };
}

const CASES = (Object.keys(SHAPES) as Shape[]).flatMap((shape) =>
  (['embedded', 'linked, shared with other sites', 'linked, kept from other sites'] as Where[]).map((where) => ({ shape, where })),
);

describe('pictures the frame may not read back', () => {
  it.each(CASES)('$shape, $where, shows its words or its area', async ({ shape, where }) => {
    const on = await picturesPage();
    const outcome = await drawn(on, sourceOf(shape, where), BOX);
    // The frame's page loads a web picture as an <img> would: its canvas is then
    // tainted whatever the server allows, and the picture is shown live.
    const live = where !== 'embedded' ? 'url' : undefined;
    expect(outcome.ok, outcome.error).toBe(true);
    expect(outcome.live).toBe(live);
    const colours = await shownColours(on, outcome.kept!, BOX);
    const area = BOX.width * BOX.height;
    if (shape === 'no size at all') {
      // The engines' stand-in size, 300 x 150, less the rounded corners.
      expect(colours.red).toBeGreaterThan(300 * 150 * 0.95);
      expect(colours.red).toBeLessThanOrEqual(300 * 150);
    } else if (shape === 'a white background on the root element') {
      expect(colours.white).toBeGreaterThan(240 * 120 * 0.8);
      expect(colours.black).toBeGreaterThan(100);
    } else if (shape === 'words on a text path') {
      expect(colours.black).toBeGreaterThan(100);
    } else {
      // The label's box and its words; no fallback text.
      expect(colours.red).toBeGreaterThan(200 * 80 * 0.6);
      expect(colours.black).toBeGreaterThan(100);
      expect(colours.blue).toBe(0);
    }
    // The rest of the card's room shows through the frame.
    expect(colours.backdrop).toBeGreaterThan(area - 240 * 120 - 300 * 150);
  });

  it('shows a web picture live in the frame that drew it, asking its server once; a runaway’s frame ends it, and drawing goes on', async () => {
    const on = await picturesPage();
    const source = sourceOf('a label in HTML in a foreignObject', 'linked, kept from other sites') as { url: string };
    const path = new URL(source.url).pathname;
    requests.delete(path);
    const shown = await drawn(on, source, BOX);
    expect(shown).toMatchObject({ ok: true, live: 'url' });
    const before = await shownColours(on, shown.kept!, BOX);
    expect(before.red).toBeGreaterThan(200 * 80 * 0.6);
    await new Promise((done) => setTimeout(done, 500));
    // What shows is the load the frame timed, not a second one a server could answer otherwise.
    expect(requests.get(path)).toBe(1);

    // A picture that spins the engine, ended at its first try: every sandboxed
    // frame of the page is in its process, so the live picture's frame goes with it.
    let defs = '<path id="a0" d="M0 0h10v10z"/>';
    for (let level = 1; level <= 10; level++) defs += `<g id="a${level}">${`<use href="#a${level - 1}"/>`.repeat(10)}</g>`;
    const runaway = `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><defs>${defs}</defs><use href="#a10"/></svg>`;
    expect(await drawn(on, runaway, BOX, { budget: 'first' })).toMatchObject({ ok: false, reason: 'over-budget' });
    expect(await on.evaluate(() => document.querySelectorAll('.holder iframe').length)).toBe(0);
    // The next picture is drawn in a new frame, not one that joined the runaway's
    // renderer (which never answers); the full budget keeps a busy machine out of it.
    expect(await drawn(on, SHAPES['words on a text path'], BOX, { budget: 'full' })).toMatchObject({ ok: true });
    expect(await drawn(on, SHAPES['a label in HTML in a foreignObject'], BOX, { budget: 'full' })).toMatchObject({ ok: true, pixels: { width: 240, height: 120 } });
    expect(requests.get(path)).toBe(1);
  });
});
