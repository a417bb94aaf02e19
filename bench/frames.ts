// Frame times in headless Chromium: the gaps between animation frames while an
// action runs, and the pointer actions the canvas benchmarks time.
import type { Page } from '../web/tests/browser/harness';

export interface FrameTimes {
  median: number;
  worst: number;
}

/** Frame-to-frame times measured with animation frames while `action` runs. */
export async function frameTimes(page: Page, action: () => Promise<void>): Promise<FrameTimes> {
  await page.evaluate(() => {
    const state = { running: true, stamps: [] as number[] };
    (window as unknown as { __frames: typeof state }).__frames = state;
    const tick = (time: number) => {
      state.stamps.push(time);
      if (state.running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await action();
  // Let the last frame of the action land.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const stamps = await page.evaluate(() => {
    const state = (window as unknown as { __frames: { running: boolean; stamps: number[] } }).__frames;
    state.running = false;
    return state.stamps;
  });
  const gaps = stamps.slice(1).map((stamp, index) => stamp - stamps[index]).sort((a, b) => a - b);
  return { median: gaps[Math.floor(gaps.length / 2)] ?? 0, worst: gaps.at(-1) ?? 0 };
}

export interface Point {
  x: number;
  y: number;
}

/** A middle-button pan from `from` by (-300, -150) in 40 steps. */
export async function pan(page: Page, from: Point): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button: 'middle' });
  await page.mouse.move(from.x - 300, from.y - 150, { steps: 40 });
  await page.mouse.up({ button: 'middle' });
}

/** Six wheel steps in and six out at `at`, one per frame or so. */
export async function zoom(page: Page, at: Point): Promise<void> {
  await page.mouse.move(at.x, at.y);
  for (let step = 0; step < 12; step += 1) {
    await page.mouse.wheel(0, step < 6 ? -120 : 120);
    await page.waitForTimeout(16);
  }
}
