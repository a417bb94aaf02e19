import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import limits from '../../../config/pictures.json';
import { browserSession, openPage } from './harness';
import type { DrawOutcome, StartOptions } from './pages/picturesPage';

// Pictures drawn in the sandboxed frame: right sizes, bounded bitmaps, and a
// hostile picture that ends at the time limit without stalling the page.
const TEST_PAGES = process.env.KELVARIS_TEST_PAGES ?? resolve(__dirname, '../../dist-test');
const session = browserSession(TEST_PAGES);

const RED = [255, 0, 0, 255];
const svg = (attributes: string) => `<svg xmlns="http://www.w3.org/2000/svg" ${attributes}><rect width="100%" height="100%" fill="red"/></svg>`;

/** Ten levels of ten nested uses: ten billion paths to draw; `variant` makes each one different bytes. */
function useBomb(variant = 0): string {
  let defs = `<path id="a0" d="M0 0h10v${10 + variant}z"/>`;
  for (let level = 1; level <= 10; level++) defs += `<g id="a${level}">${`<use href="#a${level - 1}"/>`.repeat(10)}</g>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><defs>${defs}</defs><use href="#a10"/></svg>`;
}

let page: Page | undefined;
afterEach(async () => {
  await page?.context().close();
  page = undefined;
});

async function picturesPage(): Promise<Page> {
  const opened = await openPage(session.browser, `${session.site.url}pictures.html`);
  page = opened.page;
  await page.waitForFunction(() => window.__pictures !== undefined);
  return page;
}

type Box = { width: number; height: number };

function start(on: Page, picture: string, box: Box, scale = 1, options: StartOptions = {}): Promise<number> {
  return on.evaluate(([picture, box, scale, options]) => window.__pictures.start(picture, box, scale, options), [picture, box, scale, options] as const);
}

function outcome(on: Page, drawing: number): Promise<DrawOutcome> {
  return on.evaluate((drawing) => window.__pictures.outcome(drawing), drawing);
}

async function drawn(on: Page, picture: string, box: Box, scale = 1): Promise<DrawOutcome> {
  return outcome(on, await start(on, picture, box, scale));
}

describe('drawing pictures in a sandboxed frame', () => {
  it.each([
    { name: 'a sized SVG keeps its size, at the scale asked', picture: svg('width="40" height="30"'), box: { width: 400, height: 300 }, scale: 2, own: [40, 30], pixels: [80, 60] },
    { name: 'a sized SVG larger than its box is shrunk into it', picture: svg('width="400" height="100"'), box: { width: 200, height: 200 }, scale: 1, own: [400, 100], pixels: [200, 50] },
    { name: 'an SVG with a view box only fills its box at that ratio', picture: svg('viewBox="0 0 200 100"'), box: { width: 300, height: 300 }, scale: 1, own: [300, 150], pixels: [300, 150] },
    { name: 'an SVG stating nothing takes the stand-in size', picture: svg(''), box: { width: 1000, height: 1000 }, scale: 1, own: [300, 150], pixels: [300, 150] },
    // 10000x5000 is more than the side and pixel caps allow: cut to 4096 wide, same shape.
    { name: 'an oversized picture in an oversized box is capped', picture: svg('width="10000" height="5000"'), box: { width: 20000, height: 20000 }, scale: 1, own: [10000, 5000], pixels: [4096, 2048] },
  ])('$name', async ({ picture, box, scale, own, pixels }) => {
    const on = await picturesPage();
    const result = await drawn(on, picture, box, scale);
    expect(result).toMatchObject({ ok: true, width: own[0], height: own[1], pixels: { width: pixels[0], height: pixels[1] }, middle: RED });
  });

  it('ends a hostile picture at the time limit while the page keeps answering, and goes on drawing', async () => {
    const on = await picturesPage();
    const first = await drawn(on, svg('width="20" height="20"'), { width: 100, height: 100 });
    const second = await drawn(on, svg('width="20" height="20"'), { width: 100, height: 100 });
    console.log(`one ordinary SVG through the frame: first ${first.ms.toFixed(0)} ms, then ${second.ms.toFixed(0)} ms`);
    await on.evaluate(() => window.__pictures.takeLongestGap());

    const hostile = await start(on, useBomb(), { width: 100, height: 100 });
    // Queued behind the hostile picture: it must not be lost when that frame is ended.
    const innocent = await start(on, svg('width="30" height="10"'), { width: 100, height: 100 });
    const latencies: number[] = [];
    for (let probe = 0; probe < 8; probe++) {
      const before = Date.now();
      // Bounded, so a page stalled by the picture fails here rather than hanging the test.
      await Promise.race([on.evaluate(() => 0), new Promise((done) => setTimeout(done, 2000))]);
      latencies.push(Date.now() - before);
      await new Promise((done) => setTimeout(done, 400));
    }
    expect(Math.max(...latencies)).toBeLessThan(1000);
    const failed = await outcome(on, hostile);
    expect(failed).toMatchObject({ ok: false, reason: 'failed', error: expect.stringMatching(/longer than/) });
    expect(failed.ms).toBeGreaterThanOrEqual(limits.drawTimeMs - 50);
    expect(failed.ms).toBeLessThan(limits.drawTimeMs + 3000);
    expect(await on.evaluate(() => window.__pictures.takeLongestGap())).toBeLessThan(1000);

    expect(await outcome(on, innocent)).toMatchObject({ ok: true, pixels: { width: 30, height: 10 }, middle: RED });
    expect(await drawn(on, svg('width="20" height="20"'), { width: 100, height: 100 })).toMatchObject({ ok: true, middle: RED });
    // Drawn before the hostile picture, held by the page: still whole.
    expect(await on.evaluate((kept) => window.__pictures.readKept(kept), first.kept!)).toEqual({ pixels: { width: 20, height: 20 }, middle: RED });
    expect(await on.evaluate(() => window.__pictures.frames())).toBe(1);
  });

  it('aborts a running picture at once, and a queued one without running it', async () => {
    const on = await picturesPage();
    const running = await start(on, useBomb(), { width: 100, height: 100 }, 1, { abortAfterMs: 500 });
    const queued = await start(on, svg('width="20" height="20"'), { width: 100, height: 100 }, 1, { abortAfterMs: 100 });
    const after = await start(on, svg('width="20" height="20"'), { width: 100, height: 100 });

    const [stopped, dropped, drawnAfter] = [await outcome(on, running), await outcome(on, queued), await outcome(on, after)];
    expect(stopped).toMatchObject({ ok: false, reason: 'cancelled' });
    expect(stopped.ms).toBeLessThan(2000);
    expect(dropped).toMatchObject({ ok: false, reason: 'cancelled' });
    expect(dropped.ms).toBeLessThan(500);
    expect(drawnAfter).toMatchObject({ ok: true, middle: RED });
  });

  it('heeds only its own frame, not replies the page forges', async () => {
    const on = await picturesPage();
    await on.evaluate(() => window.__pictures.forge(3000));
    for (const size of [20, 30]) {
      expect(await drawn(on, svg(`width="${size}" height="10"`), { width: 100, height: 100 })).toMatchObject({ ok: true, width: size, pixels: { width: size, height: 10 }, middle: RED });
    }
  });

  it('refuses a picture that is no picture, and draws the next', async () => {
    const on = await picturesPage();
    expect(await drawn(on, '<svg', { width: 100, height: 100 })).toMatchObject({ ok: false, reason: 'failed', error: expect.stringMatching(/could not be decoded/) });
    expect(await drawn(on, svg('width="20" height="20"'), { width: 100, height: 100 })).toMatchObject({ ok: true, middle: RED });
  });

  it('draws an ordinary picture placed behind twenty runaways, each runaway ended at its first try', async () => {
    const on = await picturesPage();
    // The frame's renderer started once, as on a page that drew pictures before.
    expect(await drawn(on, svg('width="20" height="20"'), { width: 100, height: 100 })).toMatchObject({ ok: true });
    const runaways: number[] = [];
    for (let variant = 0; variant < 20; variant++) runaways.push(await start(on, useBomb(variant), { width: 100, height: 100 }, 1, { budget: 'first' }));
    const ordinary = await start(on, svg('width="30" height="10"'), { width: 100, height: 100 }, 1, { budget: 'first' });
    const shown = await outcome(on, ordinary);
    console.log(`an ordinary SVG behind 20 runaways drawn after ${shown.ms.toFixed(0)} ms, at a first try's budget of ${limits.drawFirstTryBrowserMs} ms`);
    expect(shown).toMatchObject({ ok: true, pixels: { width: 30, height: 10 }, middle: RED });
    for (const runaway of runaways) expect(await outcome(on, runaway)).toMatchObject({ ok: false, reason: 'over-budget' });
  });
});
