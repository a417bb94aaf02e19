// A page that draws pictures through the sandboxed frame drawer, for the
// pictures browser tests: `window.__pictures` draws SVG text or a web address,
// keeps what was drawn, shows it as a card would, and tracks how long the
// page's own main thread went unanswered.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { createFrameDrawer } from '../../../src/canvas/pictures/frameDrawer';
import { LivePictureView } from '../../../src/canvas/pictures/LivePictureView';
import { isLive, PictureDrawError, type DrawBudget, type DrawResult, type PictureBox } from '../../../src/canvas/pictures/types';

export interface DrawOutcome {
  ok: boolean;
  /** Set for a live picture (a web address the frame loaded and shows). */
  live?: 'url';
  /** The drawer's reason when it failed, and its message. */
  reason?: string;
  error?: string;
  /** The picture's own size, as the drawer reported it. */
  width?: number;
  height?: number;
  /** A drawn PNG's pixel size and the colour of its middle pixel, read back here. */
  pixels?: PictureBox;
  middle?: number[];
  /** Index into the kept pictures. */
  kept?: number;
  ms: number;
}

export interface StartOptions {
  /** Aborts the drawing that long after it starts. */
  abortAfterMs?: number;
  budget?: DrawBudget;
  priority?: number;
}

export interface PicturesPageApi {
  /** Starts drawing SVG text, or a web address, and returns the drawing's number. */
  start(picture: string | { url: string }, box: PictureBox, scale: number, options?: StartOptions): number;
  outcome(drawing: number): Promise<DrawOutcome>;
  /** Reads a kept PNG back: its pixel size and middle colour. */
  readKept(index: number): Promise<{ pixels: PictureBox; middle: number[] }>;
  /** Shows a kept picture as a card does, in a box of `box` at the page's top left on a backdrop of `backdrop`; a live one in its frame. */
  show(index: number, box: PictureBox, backdrop: string): Promise<void>;
  /** The longest gap of a 50 ms timer since the last call. */
  takeLongestGap(): number;
  frames(): number;
  /** For `ms`, posts the page itself replies that claim to answer the first requests. */
  forge(ms: number): void;
}

declare global {
  interface Window {
    __pictures: PicturesPageApi;
  }
}

const draw = createFrameDrawer();
const kept: DrawResult[] = [];
const drawings: Promise<DrawOutcome>[] = [];

let longestGap = 0;
let last = performance.now();
setInterval(() => {
  const now = performance.now();
  longestGap = Math.max(longestGap, now - last);
  last = now;
}, 50);

async function read(png: Blob): Promise<{ pixels: PictureBox; middle: number[] }> {
  const bitmap = await createImageBitmap(png);
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d')!;
  context.drawImage(bitmap, 0, 0);
  const middle = [...context.getImageData(Math.floor(bitmap.width / 2), Math.floor(bitmap.height / 2), 1, 1).data];
  return { pixels: { width: bitmap.width, height: bitmap.height }, middle };
}

// The card's holder and picture rules, as the editor's stylesheet gives them.
const style = document.createElement('style');
style.textContent =
  'body{margin:0}.holder{position:fixed;left:0;top:0;display:flex;align-items:center;justify-content:center;overflow:hidden}' +
  '.image-picture{display:block;max-width:100%;max-height:100%;object-fit:contain;border-radius:6px}';
document.head.append(style);
const holder = document.createElement('div');
holder.className = 'holder';
document.body.append(holder);
const root = createRoot(holder);

window.__pictures = {
  start(picture, box, scale, options = {}) {
    const started = performance.now();
    const controller = new AbortController();
    if (options.abortAfterMs !== undefined) setTimeout(() => controller.abort(), options.abortAfterMs);
    const source = typeof picture === 'string' ? { bytes: new TextEncoder().encode(picture), type: 'image/svg+xml' } : picture;
    const drawing = draw({ source, box, scale, budget: options.budget, priority: options.priority }, controller.signal).then(
      async (result): Promise<DrawOutcome> => {
        const ms = performance.now() - started;
        kept.push(result);
        const { width, height } = result;
        if (isLive(result)) return { ok: true, live: 'url', width, height, kept: kept.length - 1, ms };
        return { ok: true, width, height, ...(await read(result.png)), kept: kept.length - 1, ms };
      },
      (error: unknown): DrawOutcome => ({
        ok: false,
        reason: error instanceof PictureDrawError ? error.reason : undefined,
        error: error instanceof Error ? `${error.name}: ${error.message}` : String(error),
        ms: performance.now() - started,
      }),
    );
    drawings.push(drawing);
    return drawings.length - 1;
  },
  outcome: (drawing) => drawings[drawing],
  readKept(index) {
    const picture = kept[index];
    if (isLive(picture)) throw new Error('a live picture has no PNG');
    return read(picture.png);
  },
  async show(index, box, backdrop) {
    const picture = kept[index];
    Object.assign(holder.style, { width: `${box.width}px`, height: `${box.height}px`, background: backdrop });
    if (isLive(picture)) {
      root.render(createElement(LivePictureView, { picture, title: 'a live picture' }));
      // The frame that drew the picture is moved in, already showing it.
      await new Promise<void>((done) => {
        const wait = () => (holder.querySelector('iframe') ? done() : requestAnimationFrame(wait));
        wait();
      });
      await new Promise((done) => setTimeout(done, 200));
    } else {
      const url = URL.createObjectURL(picture.png);
      const pixels = await read(picture.png);
      root.render(createElement('img', { className: 'image-picture', srcSet: `${url} ${pixels.pixels.width / picture.width}x`, alt: '' }));
      await new Promise<void>((done) => {
        const wait = () => {
          const image = holder.querySelector('img');
          if (image?.complete && image.naturalWidth > 0) done();
          else requestAnimationFrame(wait);
        };
        wait();
      });
    }
    // Two frames, so what was loaded is also painted.
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  },
  takeLongestGap() {
    const gap = longestGap;
    longestGap = 0;
    return gap;
  },
  frames: () => document.querySelectorAll('iframe').length,
  forge(ms) {
    const until = performance.now() + ms;
    const timer = setInterval(() => {
      if (performance.now() > until) clearInterval(timer);
      for (let id = 1; id <= 20; id++) {
        window.postMessage({ kind: 'decoded', id, width: 5000, height: 5000, sized: true, ratio: null }, '*');
        window.postMessage({ kind: 'drawn', id, png: new ArrayBuffer(64) }, '*');
        window.postMessage({ kind: 'tainted', id }, '*');
      }
    }, 5);
  },
};
