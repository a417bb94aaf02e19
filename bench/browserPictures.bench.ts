// The editor page in headless Chromium with 100 image cards of diagram-like
// SVGs (30 boxes each, about 50 cards in view) and one ordinary web picture
// whose server answers after 8 s: the boxes' labels in HTML (as diagram tools
// write them) against the same boxes labelled in SVG text, and the HTML
// project against the page as built from an earlier revision
// (KELVARIS_BENCH_RECENT_BASELINE, a376ba4 unless told; scripts/bench.sh builds
// it into build/bench-baseline-recent), in the same run, in turn, a fresh browser
// each run. Measured: the time until every card settles (shows its picture,
// live or as drawn, or says it cannot), then 40 wheel steps, each timed until
// the page has painted twice after it; the page's longest gap between 50 ms
// timer ticks while settling; and how many renderer processes the browser
// made. Nothing is asserted.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, it } from 'vitest';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../web/src/model/factories';
import { bigPng, PNG_FILL } from '../web/src/model/hostilePictures.testing';
import type { ImageReference } from '../web/src/model/links';
import type { GraphNode, ProjectDocument } from '../web/src/model/records';
import { DIST, launch, rendererPids, type Site } from '../web/tests/browser/harness';
import { seedDraft } from '../web/tests/browser/seededDraft';
import { withBuilds } from './browserBaseline';
import { inRounds, median, ms, ratio } from './generators';

const RUNS = Number(process.env.KELVARIS_BENCH_RUNS ?? 3);
const CARDS = 100;
const BOXES = 30;
const COLUMNS = 10;
const SLOW_MS = 8_000;
const WHEEL_STEPS = 40;
const SETTLE_TIMEOUT_MS = 240_000;

const XHTML = 'http://www.w3.org/1999/xhtml';

/** A diagram of 30 labelled boxes in 6 rows of 5, each card's different (`seed`); labels in HTML or in SVG text. */
function diagram(seed: number, html: boolean): string {
  let body = '';
  for (let box = 0; box < BOXES; box += 1) {
    const [x, y] = [10 + (box % 5) * 130, 10 + Math.floor(box / 5) * 70];
    const words = `Step ${seed}.${box} checks the input`;
    const fill = `hsl(${(seed * 37 + box * 11) % 360},60%,80%)`;
    body += `<rect x="${x}" y="${y}" width="120" height="50" rx="6" fill="${fill}" stroke="#333"/>`;
    body += html
      ? `<foreignObject x="${x}" y="${y}" width="120" height="50"><div xmlns="${XHTML}" style="display:flex;align-items:center;justify-content:center;width:120px;height:50px;font:12px sans-serif;text-align:center"><span>${words}</span></div></foreignObject>`
      : `<text x="${x + 60}" y="${y + 30}" font-size="12" font-family="sans-serif" text-anchor="middle">${words}</text>`;
    if (box % 5 < 4) body += `<path d="M${x + 120} ${y + 25}h10" stroke="#333"/>`;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="660" height="430" viewBox="0 0 660 430">${body}</svg>`;
}

let pictures: Server | undefined;
let picturesUrl = '';
beforeAll(async () => {
  pictures = createServer((_request, response) => {
    setTimeout(() => {
      response.writeHead(200, { 'Content-Type': 'image/png', 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' });
      response.end(bigPng(200, 200, PNG_FILL));
    }, SLOW_MS);
  });
  await new Promise<void>((done) => pictures!.listen(0, '127.0.0.1', done));
  picturesUrl = `http://127.0.0.1:${(pictures.address() as AddressInfo).port}/`;
});
afterAll(() => new Promise<void>((done) => (pictures ? pictures.close(() => done()) : done())));

function project(html: boolean): ProjectDocument {
  const card = (index: number, title: string, image: ImageReference) =>
    createTaskNode(
      `p${index}`,
      { ...DEFAULT_CUSTOM_NODE, title, kind: 'image', glyph: 'image', image, imageSize: { width: 220, height: 220 } },
      { x: (index % COLUMNS) * 280, y: Math.floor(index / COLUMNS) * 280 },
    );
  const nodes: GraphNode[] = [card(0, 'slow', { mode: 'link', path: `${picturesUrl}slow.png` })];
  for (let index = 1; index <= CARDS; index += 1) {
    const data = Buffer.from(diagram(index, html)).toString('base64');
    nodes.push(card(index, `diagram ${index}`, { mode: 'embedded', name: `diagram-${index}.svg`, mimeType: 'image/svg+xml', data }));
  }
  return { ...createEmptyProject(), name: 'Diagrams', nodes, viewport: { x: 20, y: 20, zoom: 0.5 } };
}

interface Opening {
  settledMs: number;
  wheelMedianMs: number;
  wheelLargestMs: number;
  longestGapMs: number;
  renderers: number;
  failed: number;
  failedAfterZoom: number;
}

/** Each card's state: loading, failed, or shown (drawn or live); the slow card apart. */
function cardStates(): { loading: number; failed: number; slowShown: boolean } {
  let loading = 0;
  let failed = 0;
  let slowShown = false;
  for (const card of document.querySelectorAll('.react-flow__node')) {
    const body = card.querySelector('.image-node-body');
    if (!body) continue;
    const state = body.querySelector('[data-picture]')?.getAttribute('data-picture');
    if (state === 'failed') failed += 1;
    else if (state !== 'shown' && state !== 'live') loading += 1;
    if (card.textContent?.includes('slow') && state === 'shown') slowShown = true;
  }
  return { loading, failed, slowShown };
}

async function openOnce(site: Site, html: boolean): Promise<Opening> {
  const browser = await launch();
  const seen = new Set<number>();
  const sampler = setInterval(() => rendererPids().forEach((pid) => seen.add(pid)), 250);
  try {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await seedDraft(context, project(html));
    await context.addInitScript(() => {
      const state = { last: performance.now(), longest: 0 };
      (window as unknown as { __gaps: typeof state }).__gaps = state;
      setInterval(() => {
        const now = performance.now();
        state.longest = Math.max(state.longest, now - state.last);
        state.last = now;
      }, 50);
    });
    const page = await context.newPage();
    const started = performance.now();
    await page.goto(site.url);
    await page.waitForSelector('.react-flow__node', { timeout: 60_000 });
    const states = `(${cardStates.toString()})()`;
    let settledMs = NaN;
    let last = { loading: -1, failed: 0, slowShown: false };
    while (performance.now() - started < SETTLE_TIMEOUT_MS) {
      last = (await page.evaluate(states)) as typeof last;
      if (last.loading === 0 && last.slowShown) {
        settledMs = performance.now() - started;
        break;
      }
      await page.waitForTimeout(250);
    }
    const longestGapMs = await page.evaluate(() => (window as unknown as { __gaps: { longest: number } }).__gaps.longest);
    const steps: number[] = [];
    await page.mouse.move(720, 450);
    for (let step = 0; step < WHEEL_STEPS; step += 1) {
      const before = performance.now();
      await page.mouse.wheel(0, step % 2 === 0 ? -100 : 100);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      steps.push(performance.now() - before);
    }
    await page.waitForTimeout(5_000);
    const after = (await page.evaluate(states)) as typeof last;
    await context.close();
    return {
      settledMs,
      wheelMedianMs: median(steps),
      wheelLargestMs: Math.max(...steps),
      longestGapMs,
      renderers: seen.size,
      failed: last.failed,
      failedAfterZoom: after.failed,
    };
  } finally {
    clearInterval(sampler);
    await browser.close();
  }
}

// Each opening may take up to its settling bound and the wheel steps; a first round is not counted.
const BENCH_TIMEOUT_MS = (RUNS + 1) * 3 * (SETTLE_TIMEOUT_MS + 30_000);

it('100 diagram cards with HTML labels against the same in SVG text, and against the earlier build', async () => {
  await withBuilds(DIST, async (candidate, baseline) => {
    const variants: [string, () => Promise<Opening>][] = [
      ['plain SVG text', () => openOnce(candidate, false)],
      ['HTML labels', () => openOnce(candidate, true)],
      ...(baseline ? ([['HTML labels, earlier build', () => openOnce(baseline, true)]] as [string, () => Promise<Opening>][]) : []),
    ];
    const rounds = await inRounds(RUNS, variants.map(([, open]) => open));
    const runs = new Map<string, Opening[]>(variants.map(([name], at) => [name, rounds[at]]));
    console.log('each run:', JSON.stringify(Object.fromEntries([...runs].map(([name, openings]) => [name, openings.map((opening) => Object.values(opening).map(Math.round))]))));
    const plain = runs.get('plain SVG text')!;
    const of = (openings: Opening[], key: keyof Opening) => median(openings.map((opening) => opening[key]));
    console.log(`${CARDS} diagram cards of ${BOXES} boxes and one web picture answered after ${SLOW_MS} ms, fresh browser each run, median of ${RUNS} runs`);
    console.table(
      [...runs].map(([name, openings]) => ({
        project: name,
        'settled ms': ms(of(openings, 'settledMs')),
        'settled / plain': ratio(of(openings, 'settledMs'), of(plain, 'settledMs')),
        'wheel median ms': ms(of(openings, 'wheelMedianMs')),
        'wheel / plain': ratio(of(openings, 'wheelMedianMs'), of(plain, 'wheelMedianMs')),
        'wheel largest ms': ms(of(openings, 'wheelLargestMs')),
        'longest gap ms': ms(of(openings, 'longestGapMs')),
        renderers: of(openings, 'renderers'),
        'failed (after zoom)': `${Math.max(...openings.map((opening) => opening.failed))} (${Math.max(...openings.map((opening) => opening.failedAfterZoom))})`,
        goal: name === 'HTML labels' ? 'settled and wheel <= 2x plain, none failed' : '',
      })),
    );
  });
}, BENCH_TIMEOUT_MS);
