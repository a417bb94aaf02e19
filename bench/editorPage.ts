// The real editor page in headless Chromium with a project restored as the
// workspace draft, as a browser user who comes back to it finds it; and the
// in-page probes the editor benchmarks time with.
import type { Browser, Page } from '../web/tests/browser/harness';
import type { ProjectDocument } from '../web/src/model/records';
import { serializeProject } from '../web/src/model/write';
import { WORKSPACE_DRAFT_KEY } from '../web/src/files/workspaceDraft';

export const WINDOW = { width: 1440, height: 900 };

/** Probes that say whether the page shows the result of an input yet. */
export type Probe = { kind: 'selected'; id: string } | { kind: 'moved'; id: string; from: string } | { kind: 'title'; id: string; text: string };

interface PaintEntry {
  time: number;
  transform: string;
  visible: boolean;
}

export interface ScreenBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface BenchApi {
  paints: PaintEntry[];
  /** performance.now() at the end of every write of the draft since the page script ran. */
  draftWrites: number[];
  /** Waits for the next event of `type`, then for the first draft write after it. */
  armDraft(type: string): void;
  /** The time from that event to the end of that write. */
  draftResult(): Promise<number>;
  /** Where the user sees each drawn task card: its element, or its painted card. */
  cards(): { id: string; box: ScreenBox }[];
  /** The window box of a card's title as the user sees it. */
  titleBox(id: string): ScreenBox | undefined;
  stopPaints(): void;
  arm(type: string, probe: Probe): void;
  result(): Promise<number>;
  /** Where a node is drawn: its element's transform and its painted card's position. */
  transformOf(id: string): string;
}

declare global {
  interface Window {
    __bench: BenchApi;
  }
}

/**
 * Runs in the page before its own script: seeds the draft on the first load
 * only, records every painted frame's viewport transform and whether a node is
 * shown, and offers `arm`/`result` to time one input to its painted frame.
 */
function pageScript({ key, draft }: { key: string; draft: string }): void {
  if (window.top !== window) return;
  if (!sessionStorage.getItem('bench-seeded')) {
    localStorage.setItem(key, draft);
    sessionStorage.setItem('bench-seeded', '1');
  }
  const draftWrites: number[] = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (this: Storage, name: string, value: string) {
    setItem.call(this, name, value);
    if (this === localStorage && name === key) draftWrites.push(performance.now());
  };
  const nodeOf = (id: string) => document.querySelector<HTMLElement>(`.react-flow__node[data-id="${id}"]`);
  // Zoomed out, the cards are painted into the light layer's bitmap, which
  // carries the scene it last painted; the page keeps invisible targets.
  type Painted = { id: string; x: number; y: number; width: number; height: number; selected: boolean; title?: string; line?: { width: number; top: number; height: number } };
  const layer = () =>
    document.querySelector<HTMLCanvasElement & { scene?: { cards: Map<string, Painted>; transform: [number, number, number] } }>('canvas.light-layer');
  /** A painted box in flow units, in window pixels. */
  const onScreen = (box: ScreenBox): ScreenBox => {
    const flow = document.querySelector('.react-flow')!.getBoundingClientRect();
    const [x, y, zoom] = layer()!.scene!.transform;
    return { x: flow.left + x + box.x * zoom, y: flow.top + y + box.y * zoom, width: box.width * zoom, height: box.height * zoom };
  };
  const elementBox = (element: Element): ScreenBox => {
    const { left, top, width, height } = element.getBoundingClientRect();
    return { x: left, y: top, width, height };
  };
  const painted = (id: string) => layer()?.scene?.cards.get(id);
  /** Where the node's element is, and where its painted card is while the layer is shown. */
  const placeOf = (id: string) => {
    const card = layer() ? painted(id) : undefined;
    return `${nodeOf(id)?.style.transform ?? ''}|${card ? `${card.x},${card.y}` : ''}`;
  };
  const probes = {
    selected: (probe: { id: string }) => nodeOf(probe.id)?.classList.contains('selected') === true && (!layer() || painted(probe.id)?.selected === true),
    moved: (probe: { id: string; from: string }) => {
      if (!nodeOf(probe.id)) return false;
      const [element, card] = placeOf(probe.id).split('|');
      const [fromElement, fromCard] = probe.from.split('|');
      return element !== fromElement && (!layer() || card !== fromCard);
    },
    title: (probe: { id: string; text: string }) =>
      layer() ? painted(probe.id)?.title === probe.text : nodeOf(probe.id)?.querySelector('.task-title')?.textContent === probe.text,
  };
  let painting = true;
  let pending: Promise<number> = Promise.resolve(Number.NaN);
  let pendingDraft: Promise<number> = Promise.resolve(Number.NaN);
  const api: BenchApi = {
    paints: [],
    draftWrites,
    armDraft(type) {
      pendingDraft = new Promise((resolve) => {
        const listener = (event: Event) => {
          window.removeEventListener(type, listener, true);
          const check = () => {
            const written = draftWrites.find((time) => time > event.timeStamp);
            if (written === undefined) setTimeout(check, 5);
            else resolve(written - event.timeStamp);
          };
          check();
        };
        window.addEventListener(type, listener, true);
      });
    },
    draftResult: () => pendingDraft,
    cards() {
      const scene = layer()?.scene;
      if (scene) return [...scene.cards.values()].map((card) => ({ id: card.id, box: onScreen(card) }));
      return [...document.querySelectorAll<HTMLElement>('.react-flow__node-task')].map((element) => ({ id: element.dataset.id!, box: elementBox(element) }));
    },
    titleBox(id) {
      const card = painted(id);
      if (layer() && card?.line) return onScreen({ x: card.x + 10, y: card.y + card.line.top, width: card.line.width, height: card.line.height });
      const title = nodeOf(id)?.querySelector('.task-title');
      return title ? elementBox(title) : undefined;
    },
    stopPaints: () => {
      painting = false;
    },
    arm(type, probe) {
      let start: number | undefined;
      const listener = (event: Event) => {
        start ??= event.timeStamp;
      };
      window.addEventListener(type, listener, true);
      pending = new Promise((resolve) => {
        const check = () => {
          if (start !== undefined && (probes[probe.kind] as (value: Probe) => boolean)(probe)) {
            window.removeEventListener(type, listener, true);
            // A task queued from an animation frame runs once that frame is painted.
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve(performance.now() - start!);
            channel.port2.postMessage(null);
          } else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      });
    },
    result: () => pending,
    transformOf: placeOf,
  };
  window.__bench = api;
  const record = (time: number) => {
    const viewport = document.querySelector<HTMLElement>('.react-flow__viewport');
    const transform = viewport?.style.transform ?? '';
    // Zoomed out, the cards are painted, and only those in use are elements.
    const shown = layer();
    const visible = shown ? (shown.scene?.cards.size ?? 0) > 0 : document.querySelector('.react-flow__node:not([style*="visibility: hidden"])') !== null;
    const last = api.paints.at(-1);
    if (!last || last.transform !== transform || last.visible !== visible) api.paints.push({ time, transform, visible });
    if (painting) requestAnimationFrame(record);
  };
  requestAnimationFrame(record);
}

export interface OpenEditor {
  page: Page;
  errors: string[];
  /** Milliseconds from navigation to the first frame that shows nodes in their settled view. */
  firstPaint: number;
  /** Draft writes while the page opened and settled (the draft it restored, unchanged). */
  openingWrites: number;
}

/**
 * Opens the editor page with `project` as the stored draft and waits until it
 * is drawn and has settled (the view unchanged for a second).
 */
export async function openEditor(browser: Browser, url: string, project: ProjectDocument): Promise<OpenEditor> {
  const context = await browser.newContext({ viewport: WINDOW });
  const draft = JSON.stringify({ dirty: false, contents: serializeProject(project) });
  await context.addInitScript(pageScript, { key: WORKSPACE_DRAFT_KEY, draft });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.__bench.paints.some((entry) => entry.visible), undefined, { timeout: 120_000 });
  let count = -1;
  for (;;) {
    await page.waitForTimeout(1000);
    const now = await page.evaluate(() => window.__bench.paints.length);
    if (now === count) break;
    count = now;
  }
  const { paints, openingWrites } = await page.evaluate(() => {
    window.__bench.stopPaints();
    return { paints: window.__bench.paints, openingWrites: window.__bench.draftWrites.length };
  });
  const settled = paints.at(-1)!;
  const first = paints.find((entry) => entry.visible && entry.transform === settled.transform) ?? settled;
  return { page, errors, firstPaint: first.time, openingWrites };
}

/** Slows the page's CPU by `rate` (1 = none), as the DevTools protocol does for a slower machine. */
export async function throttleCpu(page: Page, rate: number): Promise<void> {
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setCPUThrottlingRate', { rate });
}

/** Milliseconds from the input `act` performs (its first event of `type`) to the end of the draft write that follows it. */
export async function draftLag(page: Page, type: string, act: () => Promise<void>): Promise<number> {
  await page.evaluate((eventType) => window.__bench.armDraft(eventType), type);
  await act();
  const limit = 60_000;
  return page.evaluate(
    (wait) =>
      Promise.race([
        window.__bench.draftResult(),
        new Promise<number>((_, fail) => setTimeout(() => fail(new Error(`no draft written in ${wait} ms`)), wait)),
      ]),
    limit,
  );
}

/** Milliseconds from the input `act` performs (its first event of `type`) to the painted frame the probe accepts. */
export async function response(page: Page, type: string, probe: Probe, act: () => Promise<void>): Promise<number> {
  await page.evaluate(([eventType, wanted]) => window.__bench.arm(eventType, wanted), [type, probe] as const);
  await act();
  const timeout = 60_000;
  return page.evaluate(
    ([limit, what]) =>
      Promise.race([
        window.__bench.result(),
        new Promise<number>((_, fail) => setTimeout(() => fail(new Error(`no painted result for ${what} in ${limit} ms`)), limit)),
      ]),
    [timeout, JSON.stringify(probe)] as const,
  );
}

export function transformOf(page: Page, id: string): Promise<string> {
  return page.evaluate((wanted) => window.__bench.transformOf(wanted), id);
}
