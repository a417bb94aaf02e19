// The browser's drawer: pictures are decoded and drawn in a hidden sandboxed
// frame, one at a time, so a picture that runs past its budget is known
// exactly and ending its frame loses no other request. The page gets back a
// PNG of bounded size and decodes nothing of the picture itself; a web
// picture the frame drew but may not read back (its server keeps it from other
// sites) is answered as a live picture.
import limits from '../../../../config/pictures.json';
import { framePixels } from '../../model/bitmapHeaders';
import { bitmapSize, shownSize } from './fit';
import { BadReplyError, checkDecoded, checkDrawn, ownSize, PictureFailedError } from './frameReplies';
import { canMoveFrames, type KeptDisplay } from './liveDisplay';
import { PictureFrame } from './pictureFrame';
import { isLive, PictureDrawError, type DrawRequest, type DrawResult, type Drawer, type PageSource, type PictureBox, type PictureSource } from './types';

export interface FrameDrawerOptions {
  /** A first try's time, from the start of its picture's work; the shared table's browser value unless told. */
  firstTryMs?: number;
  /** A full drawing's time; the shared table's unless told. */
  fullMs?: number;
  /** Time a new frame may take to start; a frame that does not is ended and the drawing left for later. */
  startMs?: number;
  /** Where the frame goes; the document's body unless told. */
  parent?: HTMLElement;
  /** Makes the drawing frame; a sandboxed frame in `parent` unless told. */
  makeFrame?: () => DrawingFrame;
  /** Whether a kept frame can be moved into a card without loading again; asked of the browser unless told. */
  movesFrames?: boolean;
}

/** What the drawer needs of its frame. */
export type DrawingFrame = Pick<PictureFrame, 'usable' | 'ready' | 'post' | 'reply' | 'end' | 'keep'>;

export type FrameDrawer = Drawer & {
  /** Ends the frame and rejects every request not yet answered. */
  dispose(): void;
};

interface Job {
  request: DrawRequest;
  source: PageSource;
  /** Arrival, the last tie-breaker. */
  order: number;
  signal?: AbortSignal;
  resolve(picture: DrawResult): void;
  reject(error: unknown): void;
  /** Set while the job runs: ends its run with this error. */
  stop?: (error: unknown) => void;
  onAbort?: () => void;
  /** Answered as called off while it still runs. */
  calledOff?: boolean;
}

const cancelled = () => new PictureDrawError('cancelled', 'the drawing was called off');
const closed = () => new PictureDrawError('cancelled', 'the picture drawer is closed');

const CONTROL = /[\u0000-\u001f\u007f]/;

function checkSource(source: PictureSource): PageSource {
  if ('path' in source) throw new PictureDrawError('failed', 'a local file is read by the desktop host alone');
  if ('url' in source) {
    const { url } = source;
    if (typeof url !== 'string' || CONTROL.test(url)) throw new PictureDrawError('failed', 'the picture address holds a control character');
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      throw new PictureDrawError('failed', 'the picture address is not a web address');
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') throw new PictureDrawError('failed', 'the picture address is not a web address');
    return { url };
  }
  if (!(source.bytes instanceof Uint8Array) || typeof source.type !== 'string') throw new PictureDrawError('failed', 'the picture has no bytes');
  // The frame may turn an SVG into a data: URL, a third as large again.
  if (source.bytes.length > limits.frameSvgBytes && /^\s*image\/svg\+xml\s*(;|$)/i.test(source.type)) {
    throw new PictureDrawError('failed', 'the SVG holds more bytes than a browser may draw');
  }
  // The engine decodes a bitmap's whole frame before scaling it down, and no
  // limit holds the frame's process: a header asking past the table's bound
  // (a 43-byte GIF can ask for 1.6 GB) is refused before the engine sees it.
  const pixels = framePixels(source.bytes);
  if (pixels !== undefined && pixels > limits.frameBitmapPixels) throw new PictureDrawError('failed', 'the picture holds more pixels than a browser may decode');
  return source;
}

function checkRequest({ source, box, scale }: DrawRequest): PageSource {
  const positive = (value: number) => typeof value === 'number' && Number.isFinite(value) && value > 0;
  if (!positive(box.width) || !positive(box.height)) throw new PictureDrawError('failed', 'the picture box must have a finite positive size');
  if (!positive(scale)) throw new PictureDrawError('failed', 'the picture scale must be finite and positive');
  return checkSource(source);
}

/** Lower priority first, then first tries before full ones, then arrival. */
function sooner(a: Job, b: Job): boolean {
  const priority = (job: Job) => job.request.priority ?? 0;
  const full = (job: Job) => (job.request.budget === 'first' ? 0 : 1);
  if (priority(a) !== priority(b)) return priority(a) < priority(b);
  if (full(a) !== full(b)) return full(a) < full(b);
  return a.order < b.order;
}

export function createFrameDrawer(options: FrameDrawerOptions = {}): FrameDrawer {
  const firstTryMs = options.firstTryMs ?? limits.drawFirstTryBrowserMs;
  const fullMs = options.fullMs ?? limits.drawTimeMs;
  const startMs = options.startMs ?? limits.drawTimeMs;
  const waiting: Job[] = [];
  let running: Job | null = null;
  const movesFrames = () => options.movesFrames ?? canMoveFrames();
  const makeFrame = options.makeFrame ?? (() => new PictureFrame(options.parent ?? document.body ?? document.documentElement));
  let frame: DrawingFrame | null = null;
  let nextId = 1;
  let arrivals = 0;
  let disposed = false;

  /** Live pictures' displays: drawing frames kept, in the drawing frame's process. */
  const displays = new Set<KeptDisplay>();
  const forget = (display: KeptDisplay) => displays.delete(display);

  // A frame is ended when its picture ran away, lied or was called off: its
  // process must go for the next frame not to join it and wait, and it goes
  // only once no frame is left in it, so the displays go too.
  const endFrame = () => {
    const ending = frame;
    frame = null;
    if (!ending) return;
    ending.end();
    for (const display of [...displays]) display.lose();
  };

  const finish = (job: Job) => {
    if (job.onAbort) job.signal?.removeEventListener('abort', job.onAbort);
  };

  async function run(job: Job): Promise<DrawResult> {
    const { source, request } = job;
    const { box, scale } = request;
    const budget = request.budget ?? 'full';
    const timeMs = budget === 'first' ? firstTryMs : fullMs;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stopped = new Promise<never>((_, reject) => (job.stop = reject));
    stopped.catch(() => {});
    const within = <T>(step: Promise<T>) => Promise.race([step, stopped]);
    let live: DrawingFrame | null = null;
    try {
      if (!frame?.usable) {
        endFrame();
        frame = makeFrame();
      }
      live = frame;
      // A new frame's start is the drawer's cost, not the picture's: it is
      // bounded by the wall clock alone and leaves the drawing for later.
      timer = setTimeout(() => job.stop?.(new PictureDrawError('backstop', `the drawing frame did not start within ${startMs} ms`)), startMs);
      await within(live.ready());
      clearTimeout(timer);
      timer = setTimeout(
        () => job.stop?.(new PictureDrawError(budget === 'first' ? 'over-budget' : 'failed', `the picture took longer than ${timeMs} ms to draw`)),
        timeMs,
      );
      const id = nextId++;
      if ('url' in source) live.post({ kind: 'load', id, url: source.url, maxPixels: limits.frameBitmapPixels });
      else {
        // A copy goes to the frame, so the caller's bytes stay whole.
        const copy = source.bytes.slice().buffer;
        live.post({ kind: 'decode', id, bytes: copy, type: source.type }, [copy]);
      }
      const own = ownSize(checkDecoded(await within(live.reply()), id), box);
      const pixels: PictureBox = bitmapSize(shownSize(own, box), scale);
      live.post({ kind: 'draw', id, width: pixels.width, height: pixels.height });
      const drawn = checkDrawn(await within(live.reply()), id, pixels);
      if (drawn.kind === 'tainted') {
        // Bytes the page holds are drawn to pixels whatever they hold; only a
        // picture the page could not read may be shown as it is.
        if (!('url' in source)) throw new PictureFailedError('the picture could not be read back');
        // Where a frame cannot be moved without loading again, its display
        // would be lost at once and drawn again without end.
        if (!movesFrames()) throw new PictureFailedError('the picture cannot be shown as it is here');
        // The frame that drew it shows it: the address is not loaded again.
        frame = null;
        const display = live.keep(id, forget);
        displays.add(display);
        return { live: display, width: own.width, height: own.height };
      }
      return { png: drawn.png, width: own.width, height: own.height };
    } catch (error) {
      // A frame that failed honestly stays; one that ran late, was stopped or lied is ended.
      if (!(error instanceof PictureFailedError) && live && frame === live) endFrame();
      if (error instanceof PictureDrawError) throw error;
      if (error instanceof PictureFailedError || error instanceof BadReplyError) throw new PictureDrawError('failed', error.message);
      throw new PictureDrawError('failed', error instanceof Error ? error.message : String(error));
    } finally {
      clearTimeout(timer);
      job.stop = undefined;
    }
  }

  function pump(): void {
    if (running || disposed || waiting.length === 0) return;
    let next = 0;
    for (let index = 1; index < waiting.length; index++) if (sooner(waiting[index], waiting[next])) next = index;
    const [job] = waiting.splice(next, 1);
    running = job;
    run(job).then((result) => {
      if (job.calledOff && isLive(result)) result.live.release();
      job.resolve(result);
    }, job.reject).finally(() => {
      finish(job);
      running = null;
      pump();
    });
  }

  const draw = ((request: DrawRequest, signal?: AbortSignal) =>
    new Promise<DrawResult>((resolve, reject) => {
      if (disposed) return reject(closed());
      if (signal?.aborted) return reject(cancelled());
      let source: PageSource;
      try {
        source = checkRequest(request);
      } catch (error) {
        return reject(error);
      }
      const job: Job = { request, source, order: arrivals++, signal, resolve, reject };
      if (signal) {
        job.onAbort = () => {
          const at = waiting.indexOf(job);
          if (at >= 0) {
            waiting.splice(at, 1);
            finish(job);
            reject(cancelled());
          } else if (job.request.budget === 'first') {
            // A first try runs out its short budget in the frame rather than
            // end it: a new frame's process costs more (100-800 ms measured),
            // and the live pictures' frames would go with this one.
            job.reject(cancelled());
            job.calledOff = true;
          } else job.stop?.(cancelled());
        };
        signal.addEventListener('abort', job.onAbort, { once: true });
      }
      waiting.push(job);
      // Later in this task: requests made together are ordered before the first runs.
      queueMicrotask(pump);
    })) as FrameDrawer;

  draw.dispose = () => {
    disposed = true;
    for (const job of waiting.splice(0)) {
      finish(job);
      job.reject(closed());
    }
    running?.stop?.(closed());
    endFrame();
  };
  return draw;
}
