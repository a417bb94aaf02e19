// A page that draws pictures through the sandboxed frame drawer, for the
// pictures browser test: `window.__pictures` draws SVG text, keeps what was
// drawn, and tracks how long the page's own main thread went unanswered.
import { createFrameDrawer } from '../../../src/canvas/pictures/frameDrawer';
import { isLive, type DrawnPicture, type PictureBox } from '../../../src/canvas/pictures/types';

export interface DrawOutcome {
  ok: boolean;
  error?: string;
  /** The picture's own size, as the drawer reported it. */
  width?: number;
  height?: number;
  /** The PNG's pixel size and the colour of its middle pixel, read back here. */
  pixels?: PictureBox;
  middle?: number[];
  /** Index into the kept pictures. */
  kept?: number;
  ms: number;
}

export interface PicturesPageApi {
  /** Starts a drawing and returns its number; `abortAfterMs` aborts it that long after starting. */
  start(svg: string, box: PictureBox, scale: number, abortAfterMs?: number): number;
  outcome(drawing: number): Promise<DrawOutcome>;
  /** Reads a kept picture's PNG back: its pixel size and middle colour. */
  readKept(index: number): Promise<{ pixels: PictureBox; middle: number[] }>;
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
const kept: DrawnPicture[] = [];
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

window.__pictures = {
  start(svg, box, scale, abortAfterMs) {
    const started = performance.now();
    const controller = new AbortController();
    if (abortAfterMs !== undefined) setTimeout(() => controller.abort(), abortAfterMs);
    const bytes = new TextEncoder().encode(svg);
    const drawing = draw({ source: { bytes, type: 'image/svg+xml' }, box, scale }, controller.signal).then(
      async (result): Promise<DrawOutcome> => {
        const ms = performance.now() - started;
        if (isLive(result)) return { ok: false, error: 'live picture', ms };
        const picture = result;
        kept.push(picture);
        return { ok: true, width: picture.width, height: picture.height, ...(await read(picture.png)), kept: kept.length - 1, ms };
      },
      (error: unknown): DrawOutcome => ({ ok: false, error: error instanceof Error ? `${error.name}: ${error.message}` : String(error), ms: performance.now() - started }),
    );
    drawings.push(drawing);
    return drawings.length - 1;
  },
  outcome: (drawing) => drawings[drawing],
  readKept: (index) => read(kept[index].png),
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
      }
    }, 5);
  },
};
