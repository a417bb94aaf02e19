// Pictures that cost a web engine seconds or gigabytes, in the editor page in
// Chromium, embedded in the project and as web links: the page keeps
// answering, its renderers stay small, and ordinary pictures still show.
import { readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { BrowserContext, CDPSession, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { bigPng, deepCounters, hostilePictures, manyScanJpeg, ORDINARY_FILL, ORDINARY_SVG, PNG_FILL, pngChunk, runawaySvg } from '../../src/model/hostilePictures.testing';
import { createTaskNode, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import type { ImageReference } from '../../src/model/links';
import type { ProjectDocument } from '../../src/model/records';
import { screenshotColours } from './canvasHarness';
import limits from '../../../config/pictures.json';
import { browserSession, fileCommand, rendererPids } from './harness';
import { embedded, imageProject, seedDraft } from './seededDraft';

const session = browserSession();

const HOSTILE = [
  ...hostilePictures(),
  { name: 'counters in HTML 3,000 elements deep', type: 'image/svg+xml' as const, bytes: new TextEncoder().encode(deepCounters()) },
].map((picture, index) => ({ ...picture, file: `hostile-${index}.${picture.type === 'image/gif' ? 'gif' : 'svg'}` }));

/** Pictures Chromium itself spins on for minutes (measured): those must be given up on. */
const ENGINE_SPINS = [/<use> bomb/, /3,000 elements deep/];

const XHTML = 'http://www.w3.org/1999/xhtml';
/** Green words on red, as a diagram tool's HTML label. */
const label = (words: string) => `<div xmlns="${XHTML}" style="width:200px;height:80px;background:#ff0000;color:#00ff00;font:bold 36px sans-serif">${words}</div>`;

/** The shapes diagram tools write, each marked in colours a count of the card's pixels can tell apart. */
const SHAPES = [
  { name: 'a label in HTML in a foreignObject', svg: `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><foreignObject x="20" y="20" width="200" height="80">${label('Start')}</foreignObject></svg>`, shows: ['red', 'green'] },
  {
    name: 'a switch whose first branch is HTML, its fallback text blue',
    svg: `<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><switch><foreignObject x="20" y="20" width="200" height="80" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Extensibility">${label('Lamp')}</foreignObject><text x="5" y="110" font-size="14" fill="#0000ff">Text is not SVG - cannot display</text></switch></svg>`,
    shows: ['red', 'green'],
  },
  { name: 'a white background on the root element', svg: '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120" style="background-color: white"><text x="20" y="75" font-size="40" fill="#00ff00">Dark</text></svg>', shows: ['white', 'green'] },
  { name: 'words on a text path', svg: '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><path id="p" d="M10 90 Q120 0 230 90" fill="none"/><text font-size="30" fill="#00ff00"><textPath href="#p">Curved words</textPath></text></svg>', shows: ['green'] },
  { name: 'no size at all', svg: '<svg xmlns="http://www.w3.org/2000/svg"><rect width="100%" height="100%" fill="#ff0000"/></svg>', shows: ['red'] },
] as const;

/** A small PNG that carries `padding` bytes in a private chunk decoders skip: a large body for a small picture. */
function paddedPng(padding: number): Buffer {
  const png = bigPng(200, 200);
  return Buffer.concat([png.subarray(0, png.length - 12), pngChunk('paDd', new Uint8Array(padding)), png.subarray(png.length - 12)]);
}

// Web links point at a second loopback site, as pictures on another server
// that lets other sites read them; under kept/ the same server keeps them
// from other sites. It counts the requests for each path.
const FILES = new Map<string, { type: string; bytes: Uint8Array | string }>([
  ...HOSTILE.map(({ file, type, bytes }) => [file, { type, bytes }] as const),
  ['ordinary.svg', { type: 'image/svg+xml', bytes: ORDINARY_SVG }],
  ['big.png', { type: 'image/png', bytes: bigPng() }],
  ...SHAPES.map(({ svg }, index) => [`shape-${index}.svg`, { type: 'image/svg+xml', bytes: svg }] as const),
]);
const asked = new Map<string, number>();
/** The colours of the export's pictures: a far card's SVG and a slow web PNG. */
const FAR_FILL = [40, 80, 200] as const;
const SLOW_FILL = PNG_FILL;
const HELD_FILL = [200, 40, 160] as const;
/** held.png is answered once the test lets it go; never.png never is. */
let releaseHeld = () => {};
let heldAnswered = false;
let pictures: Server | undefined;
let picturesUrl = '';
beforeAll(async () => {
  FILES.set('padded.png', { type: 'image/png', bytes: paddedPng(60 * 1024 * 1024) });
  FILES.set('scans.jpg', { type: 'image/jpeg', bytes: manyScanJpeg() });
  pictures = createServer((request, response) => {
    const path = new URL(request.url ?? '/', 'http://x').pathname.slice(1);
    asked.set(path, (asked.get(path) ?? 0) + 1);
    // A slow server: the picture comes two seconds after it was asked for.
    if (path === 'slow.png') {
      setTimeout(() => {
        response.writeHead(200, { 'Content-Type': 'image/png', 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' });
        response.end(bigPng(200, 200, SLOW_FILL));
      }, 2_000);
      return;
    }
    if (path === 'never.png') return;
    if (path === 'held.png') {
      releaseHeld = () => {
        heldAnswered = true;
        response.writeHead(200, { 'Content-Type': 'image/png', 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' });
        response.end(bigPng(200, 200, HELD_FILL));
      };
      return;
    }
    const kept = path.startsWith('kept/');
    const file = FILES.get(kept ? path.slice('kept/'.length) : path);
    response.writeHead(file ? 200 : 404, { 'Content-Type': file?.type ?? 'text/plain', ...(kept ? {} : { 'Access-Control-Allow-Origin': '*' }), 'Cache-Control': 'no-store' });
    response.end(file?.bytes);
  });
  await new Promise<void>((done) => pictures!.listen(0, '127.0.0.1', done));
  picturesUrl = `http://127.0.0.1:${(pictures.address() as AddressInfo).port}/`;
});
afterAll(
  () =>
    new Promise<void>((done) => {
      if (!pictures) return done();
      pictures.close(() => done());
      // The pictures that were never answered.
      pictures.closeAllConnections();
    }),
);

const web = (file: string): ImageReference => ({ mode: 'link', path: `${picturesUrl}${file}` });
const keptWeb = (file: string): ImageReference => ({ mode: 'link', path: `${picturesUrl}kept/${file}` });

// A test that fails before its own close would leave its pictures drawing
// beside the next test's, and that test would then measure both.
const contexts: BrowserContext[] = [];
afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close();
});

/**
 * The editor page with the project as its draft, and a protocol session of its
 * own on it. The driver counts a crash of any renderer the page uses as the
 * page's, a sandboxed frame's included, and answers nothing more after it;
 * a frame's renderer ended by a picture it could not hold is containment at
 * work, so the page is asked through the session, which only its own renderer ends.
 */
async function opened(document: ProjectDocument, height = 900): Promise<{ page: Page; ask: Ask }> {
  const context = await session.browser.newContext({ viewport: { width: 1440, height } });
  contexts.push(context);
  await seedDraft(context, document);
  const page = await context.newPage();
  await page.goto(session.site.url);
  await page.waitForSelector('.react-flow__node', { timeout: 20_000 });
  const cdp = await context.newCDPSession(page);
  return { page, ask: (expression) => asking(cdp, expression) };
}

type Ask = (expression: string) => Promise<unknown>;

async function asking(cdp: CDPSession, expression: string): Promise<unknown> {
  const reply = await cdp.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
  if (reply.exceptionDetails) throw new Error(reply.exceptionDetails.text);
  return reply.result.value;
}

/** A page call that fails rather than waits when the page does not answer within `ms`. */
function within<T>(call: Promise<T>, ms: number, what: string): Promise<T> {
  return Promise.race([call, new Promise<never>((_, fail) => setTimeout(() => fail(new Error(`the page did not answer ${what} within ${ms} ms`)), ms))]);
}

/** Far longer than a page that answers takes for a frame, far shorter than a picture the engine spins on. */
const FRAME_BOUND_MS = 2_000;

/**
 * Waits for a frame once a second for `seconds` seconds; each must come within
 * the bound. Answers the most the renderers held at once at any of those
 * moments, in megabytes.
 */
async function keepsAnswering(ask: Ask, seconds: number): Promise<number> {
  let largest = 0;
  for (let round = 0; round < seconds; round += 1) {
    await within(ask('new Promise((done) => requestAnimationFrame(() => done(true)))'), FRAME_BOUND_MS, 'a frame');
    largest = Math.max(largest, rendererMegabytes());
    await new Promise((done) => setTimeout(done, 1000));
  }
  return largest;
}

/**
 * What the renderer processes this test's browser started hold now (VmRSS), in
 * megabytes: what they hold at once. Their peaks are not added up, since a
 * frame's renderer that was ended may still be going away while the next starts.
 */
function rendererMegabytes(): number {
  return rendererSizes().reduce((sum, size) => sum + size, 0);
}

/** What each renderer process this test's browser started holds now (VmRSS), in megabytes. */
function rendererSizes(): number[] {
  const sizes: number[] = [];
  for (const pid of rendererPids()) {
    try {
      sizes.push(Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) / 1024);
    } catch {
      // The process ended while it was read.
    }
  }
  return sizes;
}

/** What a card's picture area settled on: "picture" (a decoded image), "live" (a live picture's frame), the placeholder's text, or "" while neither. */
function cardState(ask: Ask, title: string): Promise<string> {
  const read = (wanted: string) => {
    const card = [...document.querySelectorAll('.react-flow__node')].find((node) => node.textContent?.includes(wanted));
    const body = card?.querySelector('.image-node-body');
    const image = body?.querySelector('img');
    if (image && image.complete && image.naturalWidth > 0) return 'picture';
    if (body?.querySelector('.live-picture iframe')) return 'live';
    return body?.querySelector('.image-placeholder')?.textContent ?? '';
  };
  return within(ask(`(${read.toString()})(${JSON.stringify(title)})`) as Promise<string>, FRAME_BOUND_MS, `for the card ${title}`);
}

describe('the editor page in Chromium', () => {
  it('keeps answering and stays small with costly pictures embedded and linked from the web, and gives up on those the engine spins on', async () => {
    const cards = HOSTILE.flatMap(({ type, bytes, file }, index): [string, ImageReference][] => [
      [`embedded ${index}`, embedded(file, type, bytes)],
      [`linked ${index}`, web(file)],
    ]);
    const { page, ask } = await opened(imageProject(cards));

    expect(await keepsAnswering(ask, 10)).toBeLessThan(2048);
    for (const [title] of cards) {
      const { name } = HOSTILE[Number(title.split(' ')[1])];
      const spins = ENGINE_SPINS.some((pattern) => pattern.test(name));
      // Others may be drawn elsewhere and shown as a picture, or given up on.
      await expect.poll(() => cardState(ask, title), { message: `${title}: ${name}`, timeout: 90_000 }).toMatch(spins ? /^Unable to display image$/ : /^(picture|live|Unable to display image)$/);
    }
    expect(await keepsAnswering(ask, 2)).toBeLessThan(2048);
    await page.context().close();
  });

  it('hands the engine no bitmap whose one frame is past the bound, however few bytes state it', async () => {
    // 43 bytes stating a 20000x20000 screen, which the engine decodes whole before scaling it: 1.6 GB and growing.
    const screen = HOSTILE.find(({ type }) => type === 'image/gif')!;
    const cards: [string, ImageReference][] = [
      ['screen embedded', embedded(screen.file, screen.type, screen.bytes)],
      ['screen linked', web(screen.file)],
      // Loaded by the drawing frame itself, the page never having its bytes.
      ['screen linked, kept from other sites', keptWeb(screen.file)],
    ];
    let largest = 0;
    const sampler = setInterval(() => (largest = Math.max(largest, ...rendererSizes())), 200);
    try {
      const { page, ask } = await opened(imageProject(cards));
      for (const [title] of cards) await expect.poll(() => cardState(ask, title), { message: title }).toBe('Unable to display image');
      await page.context().close();
    } finally {
      clearInterval(sampler);
    }
    expect(largest).toBeLessThan(1024);
  });

  it('leaves a small JPEG of 150,000 scans to the drawer, embedded and linked: the page answers a frame within a second throughout', async () => {
    const cards: [string, ImageReference][] = [
      ['scans embedded', embedded('scans.jpg', 'image/jpeg', FILES.get('scans.jpg')!.bytes)],
      ['scans linked', web('scans.jpg')],
    ];
    const { page, ask } = await opened(imageProject(cards));
    for (let round = 0; round < 8; round += 1) {
      await within(ask('new Promise((done) => requestAnimationFrame(() => done(true)))'), 1_000, 'a frame');
      await new Promise((done) => setTimeout(done, 500));
    }
    for (const [title] of cards) await expect.poll(() => cardState(ask, title), { message: title, timeout: 30_000 }).toMatch(/^(picture|Unable to display image)$/);
    await page.context().close();
  });

  it('draws a picture again with more pixels when zooming in asks for them, and not when zooming out', async () => {
    const { page, ask } = await opened({ ...imageProject([['svg embedded', embedded('ordinary.svg', 'image/svg+xml', ORDINARY_SVG)]]), viewport: { x: 40, y: 40, zoom: 1 } });
    // The bitmap's pixel width, read from the PNG the card shows.
    const bitmapWidth = () =>
      ask(`(async () => {
        const image = document.querySelector('.image-node-body img');
        if (!image || !image.complete || !image.currentSrc) return 0;
        return new DataView(await (await fetch(image.currentSrc)).arrayBuffer()).getUint32(16);
      })()`) as Promise<number>;
    await expect.poll(bitmapWidth).toBeGreaterThan(0);
    const first = await bitmapWidth();
    const box = (await page.locator('.image-node-body').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let step = 0; step < 6; step += 1) await page.mouse.wheel(0, -300);
    await expect.poll(bitmapWidth).toBeGreaterThan(first);
    const sharper = await bitmapWidth();
    // Out a little: still cards, not the light layer of a far view.
    for (let step = 0; step < 2; step += 1) await page.mouse.wheel(0, 300);
    await new Promise((done) => setTimeout(done, 1_000));
    expect(await bitmapWidth()).toBe(sharper);
    await page.context().close();
  });

  it('shows an ordinary SVG and a 24-megapixel PNG, embedded and linked from the web', async () => {
    const cards: [string, ImageReference][] = [
      ['svg embedded', embedded('ordinary.svg', 'image/svg+xml', ORDINARY_SVG)],
      ['svg linked', web('ordinary.svg')],
      ['png embedded', embedded('big.png', 'image/png', bigPng())],
      ['png linked', web('big.png')],
    ];
    const { page, ask } = await opened(imageProject(cards));
    for (const [title] of cards) await expect.poll(() => cardState(ask, title), { message: title }).toBe('picture');
    await keepsAnswering(ask, 2);
    await page.context().close();
  });

  it.each(['embedded', 'linked from a server that shares it', 'linked from a server that keeps it from other sites'] as const)(
    'shows the words and areas of diagram shapes %s as the engine draws them',
    async (where) => {
      const cards = SHAPES.map(({ name, svg }, index): [string, ImageReference] => {
        const file = `shape-${index}.svg`;
        const image = where === 'embedded' ? embedded(file, 'image/svg+xml', svg) : where === 'linked from a server that shares it' ? web(file) : keptWeb(file);
        return [`shape ${index}: ${name}`, image];
      });
      const { page, ask } = await opened({ ...imageProject(cards), viewport: { x: 20, y: 20, zoom: 0.7 } });
      // Bytes the page can read come back as pixels, HTML labels and all; only a
      // picture it may not read is shown live.
      const state = where === 'linked from a server that keeps it from other sites' ? 'live' : 'picture';
      for (const [index, [title]] of cards.entries()) {
        await expect.poll(() => cardState(ask, title), { message: title }).toBe(state);
        // A live picture's frame loads and paints after the card shows it.
        const shown = () => cardColours(page, title).then((colours) => (SHAPES[index].shows.every((colour) => colours[colour] > 100) ? colours : JSON.stringify(colours)));
        await expect.poll(shown, { message: `${title} shows ${SHAPES[index].shows.join(' and ')}` }).toBeTypeOf('object');
        // The fallback text of the switch is not drawn beside the label.
        expect((await cardColours(page, title)).blue, title).toBe(0);
      }
      await page.context().close();
    },
  );

  it('shows an ordinary picture placed behind a live picture and twenty runaways, each given up at its first try first, before the live one is loaded again', async () => {
    // The live picture's frame shares the drawing frame's process, and goes with each runaway's.
    const cards: [string, ImageReference][] = [['live', keptWeb('shape-0.svg')]];
    for (let variant = 0; variant < 20; variant++) cards.push([`runaway ${variant}`, embedded(`runaway-${variant}.svg`, 'image/svg+xml', runawaySvg(variant))]);
    cards.push(['svg ordinary', embedded('ordinary.svg', 'image/svg+xml', ORDINARY_SVG)]);
    asked.delete('kept/shape-0.svg');
    const started = Date.now();
    // A window tall enough for every card to be in view.
    const { page, ask } = await opened(imageProject(cards), 1300);
    await expect.poll(() => cardState(ask, 'svg ordinary'), { interval: 50 }).toBe('picture');
    console.log(`an ordinary SVG behind 20 runaways shown ${Date.now() - started} ms after the page was opened`);
    // Asked by the page (which may not read it) and by the frame that draws it;
    // once more at most as the ordinary picture shows, when its frame lost with
    // a runaway's is drawn again, not after each runaway.
    expect(asked.get('kept/shape-0.svg')).toBeLessThanOrEqual(3);
    // Its turn came before any runaway's full try ended: none has failed yet.
    for (const [title] of cards.slice(0, 21)) expect(await cardState(ask, title), title).not.toBe('Unable to display image');
    expect(await keepsAnswering(ask, 2)).toBeLessThan(2048);
    await expect.poll(() => cardState(ask, 'live'), { timeout: 120_000 }).toBe('live');
    await page.context().close();
  });

  it('does not draw a picture that failed again when the cards are zoomed out to light cards and back', async () => {
    // Runaways alone: any drawing frame ended after the zoom is one of them drawn again.
    const cards: [string, ImageReference][] = [
      ['runaway 0', embedded('runaway-0.svg', 'image/svg+xml', runawaySvg(0))],
      ['runaway 1', embedded('runaway-1.svg', 'image/svg+xml', runawaySvg(1))],
    ];
    const { page, ask } = await opened(imageProject(cards));
    for (const [title] of cards) await expect.poll(() => cardState(ask, title), { message: title, timeout: 60_000 }).toBe('Unable to display image');
    // A runaway drawn again is ended at its budget, which takes its drawing frame out of the page.
    await ask(`(() => {
      window.__framesEnded = 0;
      new MutationObserver((changes) => {
        for (const change of changes) for (const node of change.removedNodes) if (node instanceof HTMLIFrameElement && node.getAttribute('sandbox') === 'allow-scripts') window.__framesEnded += 1;
      }).observe(document.body, { childList: true, subtree: true });
    })()`);
    const box = (await page.locator('.react-flow__pane').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let step = 0; step < 4; step += 1) await page.mouse.wheel(0, 300);
    await expect.poll(() => ask('document.querySelector(".react-flow__viewport").style.transform')).toMatch(/scale\(0\.[0-4]/);
    await new Promise((done) => setTimeout(done, 1_000));
    for (let step = 0; step < 4; step += 1) await page.mouse.wheel(0, -300);
    await expect.poll(() => ask('document.querySelector(".react-flow__viewport").style.transform')).toMatch(/scale\((0\.[5-9]|1)/);
    // Longer than a first try and a full one of either runaway.
    await new Promise((done) => setTimeout(done, 2 * (limits.drawFirstTryBrowserMs + limits.drawTimeMs)));
    for (const [title] of cards) expect(await cardState(ask, title), title).toBe('Unable to display image');
    expect(await ask('window.__framesEnded')).toBe(0);
    await page.context().close();
  });

  it('fetches a large web picture once for forty cards linking it, and stays under 2 GB', async () => {
    const cards: [string, ImageReference][] = Array.from({ length: 40 }, (_, index) => [`padded ${index}`, web('padded.png')]);
    asked.delete('padded.png');
    // A window tall enough for every card to be in view.
    const { page, ask } = await opened(imageProject(cards), 1600);
    expect(await keepsAnswering(ask, 10)).toBeLessThan(2048);
    for (const [title] of cards) await expect.poll(() => cardState(ask, title), { message: title }).toBe('picture');
    expect(await keepsAnswering(ask, 2)).toBeLessThan(2048);
    expect(asked.get('padded.png')).toBe(1);
    await page.context().close();
  });
});

type Colour = 'red' | 'green' | 'blue' | 'white';

/** The pixels of a card's picture area that are plainly red, green, blue or white, from a screenshot. */
async function cardColours(page: Page, title: string): Promise<Record<Colour, number>> {
  const body = page.locator('.react-flow__node', { hasText: title }).locator('.image-node-body');
  const box = (await body.boundingBox())!;
  const rgb = await screenshotColours(page, box);
  const count: Record<Colour, number> = { red: 0, green: 0, blue: 0, white: 0 };
  for (let at = 0; at < rgb.length; at += 3) {
    const [r, g, b] = [rgb[at], rgb[at + 1], rgb[at + 2]];
    if (r > 200 && g < 80 && b < 80) count.red += 1;
    else if (g > 200 && r < 80 && b < 80) count.green += 1;
    else if (b > 200 && r < 80 && g < 80) count.blue += 1;
    else if (r > 235 && g > 235 && b > 235) count.white += 1;
  }
  return count;
}

/** How many pixels of a PNG are each of `colours`, give or take a little, decoded by the page. */
function coloursIn(page: Page, png: Buffer, colours: readonly (readonly number[])[]): Promise<number[]> {
  return page.evaluate(
    async ([data, colours]) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
      const surface = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = surface.getContext('2d')!;
      context.drawImage(bitmap, 0, 0);
      const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const counts = colours.map(() => 0);
      for (let at = 0; at < pixels.length; at += 4) {
        colours.forEach((colour, index) => {
          if (colour.every((channel, c) => Math.abs(channel - pixels[at + c]) <= 8)) counts[index] += 1;
        });
      }
      return counts;
    },
    [png.toString('base64'), colours] as const,
  );
}

/**
 * The editor page with an ordinary SVG card in view, shown, the cards of
 * `linked` beside it, and a card far outside the view whose SVG is drawn for
 * the export alone.
 */
async function exportPage(linked: [string, ImageReference][]): Promise<{ page: Page; ask: Ask }> {
  const far = ORDINARY_SVG.replace('#00A050', `rgb(${FAR_FILL.join(',')})`);
  const document = imageProject([['svg near', embedded('ordinary.svg', 'image/svg+xml', ORDINARY_SVG)], ...linked]);
  const farCard = createTaskNode('far', { ...DEFAULT_CUSTOM_NODE, title: 'svg far', kind: 'image', glyph: 'image', image: embedded('far.svg', 'image/svg+xml', far), imageSize: { width: 220, height: 220 } }, { x: 4000, y: 3000 });
  const shown = await opened({ ...document, nodes: [...document.nodes, farCard], viewport: { x: 20, y: 20, zoom: 1 } });
  await expect.poll(() => cardState(shown.ask, 'svg near')).toBe('picture');
  return shown;
}

describe('the PNG export of the editor page in Chromium', () => {
  it('exports an embedded SVG whose labels are HTML as the pixels its card shows', async () => {
    const labels = SHAPES[0];
    const { page, ask } = await opened({ ...imageProject([['svg labels', embedded('labels.svg', 'image/svg+xml', labels.svg)]]), viewport: { x: 20, y: 20, zoom: 1 } });
    await expect.poll(() => cardState(ask, 'svg labels')).toBe('picture');
    await fileCommand(page, 'Export high-resolution PNG');
    const dialog = page.getByRole('dialog', { name: 'Export high-resolution PNG' });
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PNG' }).click()]);
    const [red, green] = await coloursIn(page, readFileSync(await download.path()), [
      [255, 0, 0],
      [0, 255, 0],
    ]);
    // The label's box and its words at the export's scale of 2.
    expect(red).toBeGreaterThan(200 * 80 * 2);
    expect(green).toBeGreaterThan(100);
    await page.context().close();
  });

  it('waits for a picture outside the view and a slow web picture, and exports both; one that cannot be had does not hold it up', async () => {
    const { page } = await exportPage([
      ['png slow', web('slow.png')],
      ['missing', web('missing.png')],
    ]);

    // Export at once: the slow picture has not come yet.
    await fileCommand(page, 'Export high-resolution PNG');
    const dialog = page.getByRole('dialog', { name: 'Export high-resolution PNG' });
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PNG' }).click()]);
    const png = readFileSync(await download.path());
    const [near, farShown, slow] = await coloursIn(page, png, [ORDINARY_FILL, FAR_FILL, SLOW_FILL]);
    // Each picture fills most of its card's room at the export's scale of 2.
    for (const [name, count] of [['near', near], ['far', farShown], ['slow', slow]] as const) expect(count, name).toBeGreaterThan(100 * 100);
    await page.context().close();
  });

  it('opens its dialog while a picture is still coming, and waits for it when it renders, showing how many are ready; one that never comes is left out', async () => {
    const { page, ask } = await exportPage([
      ['png held', web('held.png')],
      ['png never', web('never.png')],
    ]);
    await expect.poll(() => asked.get('held.png') ?? 0).toBeGreaterThan(0);

    await fileCommand(page, 'Export high-resolution PNG');
    const dialog = page.getByRole('dialog', { name: 'Export high-resolution PNG' });
    await dialog.waitFor();
    // Open while the picture has not even been answered.
    expect(heldAnswered).toBe(false);
    expect(await cardState(ask, 'png held')).toBe('Loading image…');

    const downloaded = page.waitForEvent('download');
    await dialog.getByRole('button', { name: 'Export PNG' }).click();
    await dialog.getByRole('status').filter({ hasText: /^Waiting for images: \d of 4 ready…$/ }).waitFor();
    releaseHeld();
    const png = readFileSync(await (await downloaded).path());
    const [near, farShown, held] = await coloursIn(page, png, [ORDINARY_FILL, FAR_FILL, HELD_FILL]);
    for (const [name, count] of [['near', near], ['far', farShown], ['held', held]] as const) expect(count, name).toBeGreaterThan(100 * 100);
    expect(await cardState(ask, 'png never')).toBe('Loading image…');
    await page.context().close();
  });
});
