// PNG export in Chromium: the canvas page is captured, rendered and saved, and
// the PNG's own header is checked against the size plan.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PNG_MAX_PIXELS, PNG_MAX_SIDE, planExportSize, type ExportBounds } from '../../src/canvas/export/size';
import { SHORT_ENTITY_FILL } from '../../src/model/svgSamples.testing';
import type { ExportPageApi, RenderResult } from './pages/export/exportPage';
import { browserSession, openPage, serve, type Site } from './harness';

declare global {
  interface Window {
    __export: ExportPageApi;
  }
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// The canvas background, #11151e.
const BACKGROUND = [17, 21, 30, 255];
// A 1 x 1 PNG for the web images.
const TINY_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

let out: string;
// Another origin that serves images without allowing other pages to read them.
let imageFolder: string;
let imageSite: Site;

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), 'kelvaris-export-page-'));
  await build({ configFile: resolve(__dirname, 'pages/export/vite.config.ts'), build: { outDir: out } });
  imageFolder = mkdtempSync(join(tmpdir(), 'kelvaris-export-images-'));
  writeFileSync(join(imageFolder, 'index.html'), '');
  writeFileSync(join(imageFolder, 'b.png'), TINY_PNG);
  imageSite = await serve(imageFolder);
}, 120_000);

afterAll(async () => {
  await imageSite?.close();
  for (const folder of [out, imageFolder]) if (folder) rmSync(folder, { recursive: true, force: true });
});

// Registered after the build, so it serves the built page; its own after hook runs first.
const session = browserSession(() => out);

async function openExport(query: string, prepare?: (page: Page) => Promise<unknown>): Promise<{ page: Page; errors: string[] }> {
  const opened = await openPage(session.browser, 'about:blank');
  await prepare?.(opened.page);
  await opened.page.goto(`${session.site.url}index.html?${query}`);
  await opened.page.waitForFunction(() => window.__export?.ready());
  return opened;
}

/** Width and height from the PNG's IHDR chunk. */
function pngSize(head: number[]): { width: number; height: number } {
  expect(head.slice(0, 8)).toEqual(PNG_SIGNATURE);
  const view = new DataView(Uint8Array.from(head).buffer);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

function render(page: Page, horizontal: number, vertical: number, probes: { x: number; y: number }[] = [], stamps = true): Promise<RenderResult> {
  return page.evaluate(([h, v, points, stamped]) => window.__export.render(h, v, points, stamped), [horizontal, vertical, probes, stamps] as const);
}

const rasteriserLoaded = (page: Page) =>
  page.evaluate(() => performance.getEntriesByType('resource').some((entry) => entry.name.includes('html2canvas')));

describe('PNG export in a browser', () => {
  it('renders a small project at scale 2 into a PNG of the planned size, loading the rasteriser only then', async () => {
    const { page, errors } = await openExport('fixture=arrows');
    expect(await rasteriserLoaded(page)).toBe(false);

    // Just inside the padded corner, inside the heading of the node at the origin, and
    // on the ring of its output handle, which is centred on the card's right edge (224).
    const result = await render(page, 8, 8, [{ x: -15, y: -15 }, { x: 100, y: 14 }, { x: 220, y: 67 }]);
    expect(result.bounds).toMatchObject({ x: -16, y: -16, width: 420 + 224 + 32 });
    expect(result.size).toEqual(planExportSize(result.bounds, 8, 8));
    expect(result.size.scale).toBe(2);
    expect(pngSize(result.head)).toEqual({ width: result.size.width, height: result.size.height });
    const [corner, card, ring] = result.pixels;
    expect(corner).toEqual(BACKGROUND);
    expect(card).not.toEqual(BACKGROUND);
    // The list type's colour, #6edec4.
    [110, 222, 196].forEach((channel, index) => expect(Math.abs(ring[index] - channel)).toBeLessThan(30));

    expect(await rasteriserLoaded(page)).toBe(true);
    expect(await page.locator('.stage').count()).toBe(1);
    expect(errors).toEqual([]);
  });

  it('draws cards styled when their stylesheet is slow to load again in the rasteriser\'s frame', async () => {
    // The rasteriser copies the page into a frame of its own, where each stylesheet
    // loads again; a busy machine makes that load late. Every stylesheet request
    // after the page's own is held back here.
    let pageLoaded = false;
    const { page, errors } = await openExport('fixture=arrows', (opened) =>
      opened.route('**/*.css', async (route) => {
        if (pageLoaded) await new Promise((done) => setTimeout(done, 1_500));
        await route.continue();
      }),
    );
    pageLoaded = true;
    for (const stamps of [true, false]) {
      // Inside the heading of the node at the origin.
      const result = await render(page, 8, 8, [{ x: 100, y: 14 }], stamps);
      expect(result.pixels[0]).not.toEqual(BACKGROUND);
    }
    expect(errors).toEqual([]);
  });

  it('measures the same flow bounds whatever the zoom', async () => {
    const bounds: ExportBounds[] = [];
    for (const zoom of [1, 1.5, 0.5]) {
      const { page } = await openExport(`fixture=arrows&zoom=${zoom}`);
      const captured = await page.evaluate(() => window.__export.capture());
      expect(captured).toMatchObject({ nodes: 10, wirePaths: expect.any(Number) });
      bounds.push(captured!.bounds);
    }
    expect(bounds[1]).toEqual(bounds[0]);
    expect(bounds[2]).toEqual(bounds[0]);
  });

  it('scales a canvas too large for scale 2 down to fit the limits', async () => {
    const { page, errors } = await openExport('fixture=grid&count=100&zoom=0.12');
    const result = await render(page, 8, 8);
    expect(result.size).toEqual(planExportSize(result.bounds, 8, 8));
    expect(result.size.scale).toBeLessThan(2);
    const { width, height } = pngSize(result.head);
    expect({ width, height }).toEqual({ width: result.size.width, height: result.size.height });
    expect(Math.max(width, height)).toBeLessThanOrEqual(PNG_MAX_SIDE);
    expect(width * height).toBeLessThanOrEqual(PNG_MAX_PIXELS);
    expect(errors).toEqual([]);
  });

  it('draws repeated cards from one copy each as they would be drawn one by one', async () => {
    // Forty alike cards, all at different places on the pixel grid, each with its own title.
    const { page, errors } = await openExport('fixture=grid&count=40');
    const compared = await page.evaluate(() => window.__export.compareStamps(8, 8, 4));
    expect(compared.width * compared.height).toBeGreaterThan(0);
    // Cards are placed to a quarter of a device pixel, so their edges are
    // smoothed a little differently; a card, title or colour missing or wrong
    // would still show over a block of pixels.
    expect(compared.blocks).toBeLessThanOrEqual(20);
    expect(errors).toEqual([]);
  });

  it('shows and exports a web image its server lets the page read; one it does not is shown live and exported as unavailable', async () => {
    const open = 'http://open.images.test/a.png';
    const closed = `${imageSite.url}b.png`;
    const query = new URLSearchParams({ fixture: 'images', open, closed });
    const { page, errors } = await openExport(query.toString(), (blank) =>
      blank.route(open, (route) =>
        route.fulfill({ status: 200, contentType: 'image/png', body: TINY_PNG, headers: { 'Access-Control-Allow-Origin': '*' } }),
      ),
    );
    // The page reads a web picture before anything decodes it; one whose server
    // keeps its bytes from other sites is shown live, which gives the export no pixels.
    const cards = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.image-node-body')].map((body) => (body.querySelector('img') ? 'picture' : body.querySelector('[data-picture="live"] iframe') ? 'live' : body.textContent)),
      );
    await expect.poll(cards).toEqual(['picture', 'live']);
    await page.waitForFunction(() => (document.querySelector('img.image-picture') as HTMLImageElement | null)?.naturalWidth === 1);
    expect(await page.evaluate(() => window.__export.inline())).toEqual(['image inlined', 'image-placeholder: Image unavailable for export']);
    // And the whole export goes through: nothing unreadable reaches the drawing surface.
    const result = await render(page, 0, 0);
    expect(pngSize(result.head)).toEqual({ width: result.size.width, height: result.size.height });
    expect(errors).toEqual([]);
  });

  it('finishes with the placeholder when a web image never arrives, on the canvas or for the export', async () => {
    const slow = 'http://slow.images.test/a.png';
    const query = new URLSearchParams({ fixture: 'images', open: slow, closed: `${imageSite.url}b.png` });
    // The request is held for as long as the page lives.
    const { page, errors } = await openExport(query.toString(), (blank) => blank.route(slow, () => new Promise<void>(() => undefined)));
    const result = await render(page, 0, 0);
    expect(pngSize(result.head)).toEqual({ width: result.size.width, height: result.size.height });
    expect(errors).toEqual([]);
  });

  it('draws SVGs where the page can end the work: one whose entities expand too far fails, an ordinary one shows at its own size and exports', async () => {
    const { page, errors } = await openExport('fixture=pictures');
    const cards = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.image-node-body')].map((body) => {
          const image = body.querySelector('img');
          return image ? `picture ${image.naturalWidth}x${image.naturalHeight}` : body.textContent;
        }),
      );
    // The drawing is laid out at the picture's own size, as the engine lays out the picture itself.
    const settled = ['Unable to display image', 'Unable to display image', 'picture 200x200'];
    await expect.poll(cards).toEqual(settled);

    // The middle of the shown picture, in flow units.
    const middle = await page.evaluate(() => {
      const box = document.querySelector('img.image-picture')!.getBoundingClientRect();
      const flow = document.querySelector('.react-flow__viewport')!.getBoundingClientRect();
      return { x: box.left + box.width / 2 - flow.left, y: box.top + box.height / 2 - flow.top };
    });
    const result = await render(page, 0, 0, [middle]);
    expect(pngSize(result.head)).toEqual({ width: result.size.width, height: result.size.height });
    expect(result.pixels[0]).toEqual([...SHORT_ENTITY_FILL, 255]);
    expect(await cards()).toEqual(settled);
    expect(errors).toEqual([]);
  });

  it('keeps answering while SVGs that ask for much work are drawn or ended one by one, and shows and exports an ordinary one', async () => {
    const { page, errors } = await openExport('fixture=costly');
    const cards = () => page.evaluate(() => [...document.querySelectorAll('.image-node-body')].map((body) => (body.querySelector('img') ? 'picture' : body.textContent)));
    // Each costly picture is drawn in time or ended at the time limit; the page answers throughout.
    let slowest = 0;
    await expect
      .poll(
        async () => {
          const started = Date.now();
          const now = await cards();
          slowest = Math.max(slowest, Date.now() - started);
          return now.some((text) => text === 'Loading image…') ? 'loading' : now.at(-1);
        },
        { timeout: 120_000, interval: 250 },
      )
      .toBe('picture');
    expect(slowest).toBeLessThan(2_000);
    const middle = await page.evaluate(() => {
      const images = document.querySelectorAll('img.image-picture');
      const box = images[images.length - 1].getBoundingClientRect();
      const flow = document.querySelector('.react-flow__viewport')!.getBoundingClientRect();
      const zoom = flow.width / (document.querySelector('.react-flow__viewport') as HTMLElement).offsetWidth || 1;
      return { x: (box.left + box.width / 2 - flow.left) / zoom, y: (box.top + box.height / 2 - flow.top) / zoom };
    });
    const result = await render(page, 0, 0, [middle]);
    expect(pngSize(result.head)).toEqual({ width: result.size.width, height: result.size.height });
    expect(result.pixels[0]).toEqual([...SHORT_ENTITY_FILL, 255]);
    expect(errors).toEqual([]);
  });

  it('saves as a download under a safe file name', async () => {
    const { page, errors } = await openExport('fixture=snap');
    const [download, saved] = await Promise.all([page.waitForEvent('download'), page.evaluate(() => window.__export.save('Flow: a/b'))]);
    expect(saved).toBe(true);
    expect(download.suggestedFilename()).toBe('Flow_ a_b.png');
    expect(errors).toEqual([]);
  });
});
