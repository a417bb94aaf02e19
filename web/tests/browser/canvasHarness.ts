// Helpers for the canvas browser tests and the canvas benchmark: the built
// test page, opening it on a fixture, and reading what the page recorded.
import { resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { openPage } from './harness';
import type { Graph } from '../../src/model/records';

/** Where `vite build --config tests/browser/pages/vite.config.ts` puts the test pages. */
export const TEST_PAGES = process.env.KELVARIS_TEST_PAGES ?? resolve(__dirname, '../../dist-test');

export interface Recorded {
  name: string;
  args: unknown[];
}

export interface OpenCanvas {
  page: Page;
  errors: string[];
}

const openPages = new Set<Page>();

/** Closes every page `openCanvas` opened, with its browser context; call from `afterEach`. */
export async function closeCanvases(): Promise<void> {
  const pages = [...openPages];
  openPages.clear();
  await Promise.all(pages.map((page) => page.context().close()));
}

/** The canvas page on a fixture, once the canvas has reported ready and its nodes are drawn. */
export async function openCanvas(browser: Browser, siteUrl: string, query: string, deviceScaleFactor = 1): Promise<OpenCanvas> {
  const opened = await openPage(browser, `${siteUrl}canvas.html?${query}`, deviceScaleFactor);
  openPages.add(opened.page);
  await opened.page.waitForFunction(() => window.__canvas?.ready === true);
  await opened.page.waitForFunction(() => window.__canvas.graph().nodes.length === 0 || window.__canvas.firstPaint !== undefined);
  return opened;
}

export function recorded(page: Page, name: string): Promise<unknown[][]> {
  return page.evaluate((wanted) => window.__canvas.events.filter((event) => event.name === wanted).map((event) => event.args), name);
}

/** Resolves once the page has recorded a call of `name` (some arrive after a timer). */
export async function whenRecorded(page: Page, name: string): Promise<unknown[][]> {
  await page.waitForFunction((wanted) => window.__canvas.events.some((event) => event.name === wanted), name);
  return recorded(page, name);
}

export function graphOf(page: Page): Promise<Graph> {
  return page.evaluate(() => window.__canvas.graph());
}

export interface ScreenBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

export async function nodeBox(page: Page, id: string): Promise<ScreenBox> {
  const box = await page.locator(`.react-flow__node[data-id="${id}"]`).boundingBox();
  if (!box) throw new Error(`node ${id} is not drawn`);
  return box;
}

/**
 * Drags what lies at `from` so that it moves by `by` screen pixels in `steps`
 * moves; `hold` runs before release.
 */
export async function dragBy(
  page: Page,
  from: { x: number; y: number },
  by: { x: number; y: number },
  steps = 12,
  hold?: () => Promise<void>,
): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + by.x, from.y + by.y, { steps });
  await hold?.();
  await page.mouse.up();
}

export interface PaintedCard {
  id: string;
  /** In flow units. */
  width: number;
  height: number;
  selected: boolean;
  title?: string;
  /** Where it is in the window. */
  screen: ScreenBox;
}

/** Waits until the canvas shows a task node: as an element, or painted by the light layer when zoomed out. */
export async function whenTaskNodeDrawn(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      document.querySelector('.react-flow__node-task') !== null ||
      ((document.querySelector('canvas.light-layer') as { scene?: { cards: Map<string, unknown> } } | null)?.scene?.cards.size ?? 0) > 0,
  );
}

/** The cards the light layer paints (zoomed out), as it last painted them; none when it is not shown. */
export function paintedCards(page: Page): Promise<PaintedCard[]> {
  return page.evaluate(() => {
    type Card = { id: string; x: number; y: number; width: number; height: number; selected: boolean; title?: string };
    const layer = document.querySelector<HTMLCanvasElement & { scene?: { cards: Map<string, Card>; transform: [number, number, number] } }>('canvas.light-layer');
    const scene = layer?.scene;
    if (!scene) return [];
    const flow = layer!.closest('.react-flow')!.getBoundingClientRect();
    const [x, y, zoom] = scene.transform;
    return [...scene.cards.values()].map((card) => ({
      id: card.id,
      width: card.width,
      height: card.height,
      selected: card.selected,
      title: card.title,
      screen: { x: flow.left + x + card.x * zoom, y: flow.top + y + card.y * zoom, width: card.width * zoom, height: card.height * zoom },
    }));
  });
}

/** The window point halfway along a wire's first lane as the light layer last painted it, and how it painted the wire. */
export function paintedWire(page: Page, id: string): Promise<{ middle: { x: number; y: number }; selected: boolean; dropTarget: boolean } | undefined> {
  return page.evaluate((wanted) => {
    type Wire = { id: string; lanes: { curve: number[] }[]; selected: boolean; dropTarget: boolean };
    const layer = document.querySelector<HTMLCanvasElement & { scene?: { wires: Wire[]; transform: [number, number, number] } }>('canvas.light-layer');
    const wire = layer?.scene?.wires.find((candidate) => candidate.id === wanted);
    if (!wire) return undefined;
    const flow = layer!.closest('.react-flow')!.getBoundingClientRect();
    const [x, y, zoom] = layer!.scene!.transform;
    const [x0, y0, x1, y1, x2, y2, x3, y3] = wire.lanes[0].curve;
    // The curve's point at t = 0.5.
    const mx = (x0 + 3 * x1 + 3 * x2 + x3) / 8;
    const my = (y0 + 3 * y1 + 3 * y2 + y3) / 8;
    return { middle: { x: flow.left + x + mx * zoom, y: flow.top + y + my * zoom }, selected: wire.selected, dropTarget: wire.dropTarget };
  }, id);
}

/**
 * A screenshot of the page, or of `clip`, decoded in the page: the colours
 * (RGB) at window `points`, or of every device pixel in order when none are given.
 */
export async function screenshotColours(page: Page, clip?: ScreenBox, points?: { x: number; y: number }[]): Promise<number[]> {
  const shot = (await page.screenshot(clip ? { clip } : {})).toString('base64');
  return page.evaluate(
    async ([data, wanted]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const surface = document.createElement('canvas');
      surface.width = image.width;
      surface.height = image.height;
      const context = surface.getContext('2d')!;
      context.drawImage(image, 0, 0);
      const rgb = (x: number, y: number, width: number, height: number) =>
        [...context.getImageData(x, y, width, height).data].filter((_, index) => index % 4 !== 3);
      if (!wanted) return rgb(0, 0, image.width, image.height);
      const ratio = window.devicePixelRatio;
      return wanted.flatMap(({ x, y }) => rgb(Math.round(x * ratio), Math.round(y * ratio), 1, 1));
    },
    [shot, points ?? null] as const,
  );
}

/** The colours (RGB) the page shows at window points, read from a screenshot (in device pixels). */
export async function pixelsAt(page: Page, points: { x: number; y: number }[]): Promise<number[][]> {
  const colours = await screenshotColours(page, undefined, points);
  return points.map((_, index) => colours.slice(index * 3, index * 3 + 3));
}

/** Resolves once an element matches; fails after the test's time-out otherwise. */
export async function shown(page: Page, selector: string): Promise<void> {
  await page.locator(selector).first().waitFor({ state: 'visible' });
}

declare global {
  interface Window {
    __canvas: {
      ready: boolean;
      events: Recorded[];
      graph(): Graph;
      viewport(): { x: number; y: number; zoom: number } | undefined;
      setViewport(viewport: { x: number; y: number; zoom: number }, duration?: number): Promise<boolean>;
      held(): number;
      firstPaint?: number;
    };
  }
}
