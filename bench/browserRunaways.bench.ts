// The editor page in headless Chromium with an ordinary SVG placed after 20
// runaway SVGs, with and without a web picture before them whose server keeps
// it from other sites (shown live, in the drawing frames' process, which each
// runaway's frame takes with it), all in view, as the browser picture test
// places them: the time from opening the page until the ordinary picture
// shows, against the ordinary picture alone, and against the page as built
// from an earlier revision (see browserBaseline), in the same run, in turn, a
// fresh browser each run. Counted until it shows: renderer processes the
// browser made, drawing frames the page made, and requests for the live
// picture. The machine's load is printed with the times. Nothing is asserted.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { loadavg } from 'node:os';
import { afterAll, beforeAll, it } from 'vitest';
import { ORDINARY_SVG, runawaySvg } from '../web/src/model/hostilePictures.testing';
import type { ImageReference } from '../web/src/model/links';
import { DIST, launch, rendererPids, type Site } from '../web/tests/browser/harness';
import { embedded, imageProject, seedDraft } from '../web/tests/browser/seededDraft';
import { withBuilds } from './browserBaseline';
import { inRounds, median, ms, ratio } from './generators';

const RUNS = Number(process.env.KELVARIS_BENCH_RUNS ?? 3);
const RUNAWAYS = 20;
const ORDINARY = 'svg ordinary';
/** Far past what the earlier build took on a loaded machine (146 s measured). */
const GIVE_UP_MS = 300_000;
/** Tall enough for every card to be in view. */
const WINDOW = { width: 1440, height: 1300 };

// The live picture's server: no Access-Control-Allow-Origin, so the page may
// not read it and the drawing frame shows it as it is. Requests are counted by path.
const asked = new Map<string, number>();
let pictures: Server | undefined;
let picturesUrl = '';
beforeAll(async () => {
  pictures = createServer((request, response) => {
    const path = new URL(request.url ?? '/', 'http://x').pathname;
    asked.set(path, (asked.get(path) ?? 0) + 1);
    response.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-store' });
    response.end(ORDINARY_SVG);
  });
  await new Promise<void>((done) => pictures!.listen(0, '127.0.0.1', done));
  picturesUrl = `http://127.0.0.1:${(pictures.address() as AddressInfo).port}/`;
});
afterAll(() => new Promise<void>((done) => (pictures ? pictures.close(() => done()) : done())));

interface Opening {
  shownMs: number;
  renderers: number;
  frames: number;
  liveAsked: number;
}

/** Whether the card titled `title` shows a decoded picture. */
function shows(title: string): boolean {
  const card = [...document.querySelectorAll('.react-flow__node')].find((node) => node.textContent?.includes(title));
  const image = card?.querySelector('.image-node-body img');
  return image instanceof HTMLImageElement && image.complete && image.naturalWidth > 0;
}

let openings = 0;

async function openOnce(site: Site, runaways: number, live: boolean): Promise<Opening> {
  // A path of its own each opening: its requests are this opening's.
  const livePath = `/live-${(openings += 1)}.svg`;
  const cards: [string, ImageReference][] = live ? [['live', { mode: 'link', path: `${picturesUrl}${livePath.slice(1)}` }]] : [];
  for (let variant = 0; variant < runaways; variant += 1) cards.push([`runaway ${variant}`, embedded(`runaway-${variant}.svg`, 'image/svg+xml', runawaySvg(variant))]);
  cards.push([ORDINARY, embedded('ordinary.svg', 'image/svg+xml', ORDINARY_SVG)]);
  const browser = await launch();
  const seen = new Set<number>();
  const sampler = setInterval(() => rendererPids().forEach((pid) => seen.add(pid)), 50);
  try {
    const context = await browser.newContext({ viewport: WINDOW });
    await seedDraft(context, imageProject(cards));
    await context.addInitScript(() => {
      if (window.top !== window) return;
      // A live picture's frame moved into its card is added again: counted once.
      const made = new WeakSet<HTMLIFrameElement>();
      const counted = window as unknown as { __frames: number };
      counted.__frames = 0;
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const node of change.addedNodes) {
            if (!(node instanceof HTMLIFrameElement) || node.getAttribute('sandbox') === null || made.has(node)) continue;
            made.add(node);
            counted.__frames += 1;
          }
        }
      }).observe(document, { childList: true, subtree: true });
    });
    const page = await context.newPage();
    const started = performance.now();
    await page.goto(site.url);
    await page.waitForFunction(shows, ORDINARY, { polling: 50, timeout: GIVE_UP_MS });
    const shownMs = performance.now() - started;
    const liveAsked = asked.get(livePath) ?? 0;
    const frames = await page.evaluate(() => (window as unknown as { __frames: number }).__frames);
    await context.close();
    return { shownMs, renderers: seen.size, frames, liveAsked };
  } finally {
    clearInterval(sampler);
    await browser.close();
  }
}

const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');

/** Where the ordinary picture is placed: its name, the runaways before it, and whether a live picture comes first. */
const PLACEMENTS: [string, number, boolean][] = [
  ['alone', 0, false],
  [`behind ${RUNAWAYS} runaways`, RUNAWAYS, false],
  [`behind a live picture and ${RUNAWAYS} runaways`, RUNAWAYS, true],
];

it(`shows an ordinary picture placed behind ${RUNAWAYS} runaways, against the picture alone and against the earlier build`, async () => {
  await withBuilds(DIST, async (candidate, baseline) => {
    const builds: [string, Site][] = [['this build', candidate], ...(baseline ? ([['earlier build', baseline]] as [string, Site][]) : [])];
    const variants = builds.flatMap(([build, site]) => PLACEMENTS.map(([placed, runaways, live]) => ({ build, placed, open: () => openOnce(site, runaways, live) })));
    console.log(`load before (1, 5, 15 min): ${load()}`);
    const rounds = await inRounds(RUNS, variants.map(({ open }) => open));
    console.log(`load after (1, 5, 15 min): ${load()}`);
    const shown = (openings: Opening[]) => median(openings.map((opening) => opening.shownMs));
    const runsOf = (build: string, placed: string) => rounds[variants.findIndex((variant) => variant.build === build && variant.placed === placed)];
    console.log('each run, ms until shown:', JSON.stringify(variants.map(({ build, placed }, at) => [build, placed, rounds[at].map((opening) => Math.round(opening.shownMs))])));
    console.log(`the ordinary picture from opening the page until it shows, fresh browser each run, median of ${RUNS} runs`);
    console.table(
      variants.map(({ build, placed }, at) => {
        const openings = rounds[at];
        const of = (key: keyof Opening) => median(openings.map((opening) => opening[key]));
        return {
          build,
          placed,
          'shown after ms': ms(shown(openings)),
          'largest ms': ms(Math.max(...openings.map((opening) => opening.shownMs))),
          '/ alone': ratio(shown(openings), shown(runsOf(build, 'alone'))),
          '/ earlier build': baseline && build === 'this build' ? ratio(shown(openings), shown(runsOf('earlier build', placed))) : '',
          renderers: of('renderers'),
          frames: of('frames'),
          'live asked': of('liveAsked'),
          goal: build === 'this build' && placed === PLACEMENTS[2][0] ? 'largest <= 10000 ms on a quiet machine' : '',
        };
      }),
    );
  });
}, (RUNS + 1) * 2 * PLACEMENTS.length * GIVE_UP_MS);
