// The administrator's user list at 10,000 accounts against 100, in the real
// editor page in headless Chromium signed in to the test cloud service:
// - opening the management page, from the menu item to the list drawn (the
//   directory's request and reply included);
// - a new sort order, from the choice to the next painted frame;
// - scrolling the list of regular users from top to bottom in steps, each
//   from the scroll to the next painted frame.
// Each figure is a ratio to the 100-account run. Nothing is asserted.
import { afterAll, it } from 'vitest';
import { chromiumSwitches } from '../tests/cloud-service/chromium.mjs';
import { startCloudService, type CloudService } from '../tests/cloud-service/server.mjs';
import { accountMenuItem, signIn } from '../web/tests/browser/cloudViews';
import { launch, serve } from '../web/tests/browser/harness';
import { median, ms, ratio } from './generators';

const LARGE = 10000;
const SMALL = 100;
const RUNS = 5;
const SCROLL_STEPS = 60;

type Browser = Awaited<ReturnType<typeof launch>>;
type Page = Awaited<ReturnType<Browser['newPage']>>;

const cleanups: (() => unknown)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});


function seed(service: CloudService, count: number): void {
  service.reset();
  const now = Math.floor(Date.now() / 1000);
  const users = Array.from({ length: count }, (_, n) => ({
    username: `user-${String(n).padStart(5, '0')}`,
    password: 'bench-password',
    createdAt: now - n * 60,
    expiresAt: n % 7 === 0 ? now - 3600 : now + n * 3600,
    maxProjects: n % 3 === 0 ? null : 10,
    maxStorageBytes: n % 2 === 0 ? null : 256 * 1048576,
    active: n % 11 !== 0,
  }));
  // In a few requests' worth of batches, as the service takes them.
  for (let start = 0; start < users.length; start += 1000) service.addUsers(users.slice(start, start + 1000));
}

/** Milliseconds from now until the first task after the next painted frame. */
const PAINTED = `new Promise((done) => { const start = performance.now(); requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0)); })`;

interface Measured {
  open: number;
  sort: number;
  scroll: number[];
  rowsDrawn: number;
}

async function measure(browser: Browser, url: string): Promise<Measured> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  try {
    const page: Page = await context.newPage();
    await page.goto(url);
    await page.locator('.react-flow__node-task').first().waitFor();
    await signIn(page);

    const started = Date.now();
    await accountMenuItem(page, 0);
    await page.locator('.admin-user-group-user .admin-user-row').first().waitFor({ timeout: 120_000 });
    await page.evaluate(PAINTED);
    const open = Date.now() - started;

    const sort = await page.evaluate(`(async () => {
      const select = document.querySelector('.admin-sort');
      const start = performance.now();
      select.value = 'expiryDesc';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      await ${PAINTED};
      return performance.now() - start;
    })()`);

    const scroll = (await page.evaluate(`(async () => {
      const viewport = document.querySelector('.admin-user-group-user .admin-user-viewport');
      const times = [];
      const end = viewport.scrollHeight - viewport.clientHeight;
      for (let step = 1; step <= ${SCROLL_STEPS}; step += 1) {
        const start = performance.now();
        viewport.scrollTop = (end * step) / ${SCROLL_STEPS};
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
        times.push(performance.now() - start);
      }
      return times;
    })()`)) as number[];
    const rowsDrawn = await page.locator('.admin-user-group-user .admin-user-row').count();
    return { open, sort: sort as number, scroll, rowsDrawn };
  } finally {
    await context.close();
  }
}

it('the user list: opening, sorting and scrolling at 10,000 accounts against 100, in the editor page', async () => {
  const service = await startCloudService();
  cleanups.push(() => service.close());
  const site = await serve();
  cleanups.push(() => site.close());
  const browser = await launch(chromiumSwitches(service));
  cleanups.push(() => browser.close());

  const runs: Record<number, Measured[]> = { [SMALL]: [], [LARGE]: [] };
  for (let run = 0; run < RUNS; run += 1) {
    for (const count of [SMALL, LARGE]) {
      seed(service, count);
      runs[count].push(await measure(browser, site.url));
    }
  }
  const medianOf = (count: number, pick: (m: Measured) => number) => median(runs[count].map(pick));
  const scrollMedian = (m: Measured) => median(m.scroll);
  const scrollWorst = (m: Measured) => Math.max(...m.scroll);
  const row = (what: string, pick: (m: Measured) => number) => {
    const base = medianOf(SMALL, pick);
    const large = medianOf(LARGE, pick);
    return { step: what, '100 accounts ms': ms(base), '10,000 accounts ms': ms(large), ratio: ratio(large, base) };
  };
  console.log(`median of ${RUNS} runs; ${SCROLL_STEPS} scroll steps a run; rows drawn after scrolling: ${runs[SMALL][0].rowsDrawn} (100) and ${runs[LARGE][0].rowsDrawn} (10,000)`);
  console.table([
    row('open the management page until the list is drawn', (m) => m.open),
    row('change the sort order, to the next frame', (m) => m.sort),
    row('one scroll step, to the next frame (median)', scrollMedian),
    row('one scroll step, to the next frame (worst)', scrollWorst),
  ]);
});
