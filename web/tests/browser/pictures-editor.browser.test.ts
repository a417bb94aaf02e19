// Pictures that cost a web engine seconds or gigabytes, in the editor page in
// Chromium, embedded in the project and as web links: the page keeps
// answering, its renderers stay small, and ordinary pictures still show.
import { readFileSync, readdirSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import { bigPng, deepCounters, hostilePictures, ORDINARY_SVG } from '../../src/model/hostilePictures.testing';
import type { ImageMimeType, ImageReference } from '../../src/model/links';
import type { GraphNode, ProjectDocument } from '../../src/model/records';
import { browserSession } from './harness';
import { seedDraft } from './seededDraft';

const session = browserSession();

const HOSTILE = [
  ...hostilePictures(),
  { name: 'counters in HTML 3,000 elements deep', type: 'image/svg+xml' as const, bytes: new TextEncoder().encode(deepCounters()) },
].map((picture, index) => ({ ...picture, file: `hostile-${index}.${picture.type === 'image/gif' ? 'gif' : 'svg'}` }));

/** Pictures Chromium itself spins on for minutes (measured): those must be given up on. */
const ENGINE_SPINS = [/<use> bomb/, /3,000 elements deep/];

// Web links point at a second loopback site, as pictures on another server
// that lets other sites read them.
const FILES = new Map<string, { type: string; bytes: Uint8Array | string }>([
  ...HOSTILE.map(({ file, type, bytes }) => [file, { type, bytes }] as const),
  ['ordinary.svg', { type: 'image/svg+xml', bytes: ORDINARY_SVG }],
  ['big.png', { type: 'image/png', bytes: bigPng() }],
]);
let pictures: Server | undefined;
let picturesUrl = '';
beforeAll(async () => {
  pictures = createServer((request, response) => {
    const file = FILES.get(new URL(request.url ?? '/', 'http://x').pathname.slice(1));
    response.writeHead(file ? 200 : 404, { 'Content-Type': file?.type ?? 'text/plain', 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' });
    response.end(file?.bytes);
  });
  await new Promise<void>((done) => pictures!.listen(0, '127.0.0.1', done));
  picturesUrl = `http://127.0.0.1:${(pictures.address() as AddressInfo).port}/`;
});
afterAll(() => new Promise<void>((done) => (pictures ? pictures.close(() => done()) : done())));

const embedded = (name: string, mimeType: ImageMimeType, bytes: Uint8Array | string): ImageReference => ({ mode: 'embedded', name, mimeType, data: Buffer.from(bytes).toString('base64') });
const web = (file: string): ImageReference => ({ mode: 'link', path: `${picturesUrl}${file}` });

/** A project of image nodes titled by `titles`, four to a row, all in view at zoom 0.5 beside the side panels. */
function project(images: [title: string, image: ImageReference][]): ProjectDocument {
  const nodes: GraphNode[] = images.map(([title, image], index) =>
    createTaskNode(`p${index}`, { ...DEFAULT_CUSTOM_NODE, title, kind: 'image', glyph: 'image', image, imageSize: { width: 220, height: 220 } }, { x: (index % 4) * 300, y: Math.floor(index / 4) * 300 }),
  );
  return { ...createEmptyProject(), name: 'Pictures', nodes, viewport: { x: 20, y: 20, zoom: 0.5 } };
}

/**
 * The editor page with the project as its draft, and a protocol session of its
 * own on it. The driver counts a crash of any renderer the page uses as the
 * page's, a sandboxed frame's included, and answers nothing more after it;
 * a frame's renderer ended by a picture it could not hold is containment at
 * work, so the page is asked through the session, which only its own renderer ends.
 */
async function opened(document: ProjectDocument): Promise<{ page: Page; ask: Ask }> {
  const context = await session.browser.newContext({ viewport: { width: 1440, height: 900 } });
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
  const parents = new Map<number, number>();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // The process ended while it was read.
    }
  }
  const ours = (pid: number) => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at)) if (at === process.pid) return true;
    return false;
  };
  let kilobytes = 0;
  for (const pid of parents.keys()) {
    try {
      if (!ours(pid) || !readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      kilobytes += Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // The process ended while it was read.
    }
  }
  return kilobytes / 1024;
}

/** What a card's picture area settled on: "picture" (a decoded image), the placeholder's text, or "" while neither. */
function cardState(ask: Ask, title: string): Promise<string> {
  const read = (wanted: string) => {
    const card = [...document.querySelectorAll('.react-flow__node')].find((node) => node.textContent?.includes(wanted));
    const body = card?.querySelector('.image-node-body');
    const image = body?.querySelector('img');
    if (image && image.complete && image.naturalWidth > 0) return 'picture';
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
    const { page, ask } = await opened(project(cards));

    expect(await keepsAnswering(ask, 10)).toBeLessThan(2048);
    for (const [title] of cards) {
      const { name } = HOSTILE[Number(title.split(' ')[1])];
      const spins = ENGINE_SPINS.some((pattern) => pattern.test(name));
      // Others may be drawn elsewhere and shown as a picture, or given up on.
      await expect.poll(() => cardState(ask, title), { message: `${title}: ${name}`, timeout: 90_000 }).toMatch(spins ? /^Unable to display image$/ : /^(picture|Unable to display image)$/);
    }
    expect(await keepsAnswering(ask, 2)).toBeLessThan(2048);
    await page.context().close();
  });

  it('draws a picture again with more pixels when zooming in asks for them, and not when zooming out', async () => {
    const { page, ask } = await opened({ ...project([['svg embedded', embedded('ordinary.svg', 'image/svg+xml', ORDINARY_SVG)]]), viewport: { x: 40, y: 40, zoom: 1 } });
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
    const { page, ask } = await opened(project(cards));
    for (const [title] of cards) await expect.poll(() => cardState(ask, title), { message: title }).toBe('picture');
    await keepsAnswering(ask, 2);
    await page.context().close();
  });
});
