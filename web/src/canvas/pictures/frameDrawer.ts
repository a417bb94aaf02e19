// The browser's drawer: pictures are decoded and drawn in a hidden sandboxed
// frame, one at a time, so a picture that runs past the time limit is known
// exactly and ending its frame loses no other request. The page gets back a
// PNG of bounded size and decodes nothing of the picture itself.
import limits from '../../../../config/pictures.json';
import { bitmapSize, shownSize } from './fit';
import { checkDecoded, checkDrawn, ownSize, PictureFailedError } from './frameReplies';
import { PictureFrame } from './pictureFrame';
import type { DrawnPicture, DrawRequest, Drawer, PictureBox } from './types';

export interface FrameDrawerOptions {
  /** Time a picture may take, from the start of its turn; the shared limit unless lowered. */
  timeMs?: number;
  /** Where the frame goes; the document's body unless told. */
  parent?: HTMLElement;
}

export type FrameDrawer = Drawer & {
  /** Ends the frame and rejects every request not yet answered. */
  dispose(): void;
};

interface Job {
  request: DrawRequest;
  signal?: AbortSignal;
  resolve(picture: DrawnPicture): void;
  reject(error: unknown): void;
  /** Set while the job runs: ends its run with this error. */
  stop?: (error: unknown) => void;
  onAbort?: () => void;
}

function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The drawing was aborted', 'AbortError');
}

function checkRequest(request: DrawRequest): { bytes: Uint8Array; type: string } {
  const { source, box, scale } = request;
  if (!('bytes' in source)) throw new Error('a browser draws only pictures whose bytes the page holds');
  const positive = (value: number) => typeof value === 'number' && Number.isFinite(value) && value > 0;
  if (!positive(box.width) || !positive(box.height)) throw new Error('the picture box must have a finite positive size');
  if (!positive(scale)) throw new Error('the picture scale must be finite and positive');
  if (!(source.bytes instanceof Uint8Array) || typeof source.type !== 'string') throw new Error('the picture has no bytes');
  return source;
}

export function createFrameDrawer(options: FrameDrawerOptions = {}): FrameDrawer {
  const timeMs = options.timeMs ?? limits.drawTimeMs;
  const queue: Job[] = [];
  let running: Job | null = null;
  let frame: PictureFrame | null = null;
  let nextId = 1;
  let disposed = false;

  const endFrame = () => {
    frame?.end();
    frame = null;
  };

  const finish = (job: Job) => {
    if (job.onAbort) job.signal?.removeEventListener('abort', job.onAbort);
  };

  async function run(job: Job): Promise<DrawnPicture> {
    const { bytes, type } = checkRequest(job.request);
    const { box, scale } = job.request;
    if (!frame?.usable) {
      endFrame();
      frame = new PictureFrame(options.parent ?? document.body ?? document.documentElement);
    }
    const live = frame;
    const id = nextId++;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stopped = new Promise<never>((_, reject) => {
      job.stop = reject;
      timer = setTimeout(() => reject(new Error(`the picture took longer than ${timeMs} ms to draw`)), timeMs);
    });
    stopped.catch(() => {});
    const within = <T>(step: Promise<T>) => Promise.race([step, stopped]);
    try {
      await within(live.ready());
      // A copy goes to the frame, so the caller's bytes stay whole.
      const copy = bytes.slice().buffer;
      live.post({ kind: 'decode', id, bytes: copy, type }, [copy]);
      const own = ownSize(checkDecoded(await within(live.reply()), id), box);
      const pixels: PictureBox = bitmapSize(shownSize(own, box), scale);
      live.post({ kind: 'draw', id, width: pixels.width, height: pixels.height });
      const png = checkDrawn(await within(live.reply()), id, pixels);
      return { png, width: own.width, height: own.height };
    } catch (error) {
      // A frame that failed honestly stays; one that ran late, was stopped or lied is ended.
      if (!(error instanceof PictureFailedError) && frame === live) endFrame();
      throw error;
    } finally {
      clearTimeout(timer);
      job.stop = undefined;
    }
  }

  function pump(): void {
    if (running || disposed) return;
    const job = queue.shift();
    if (!job) return;
    running = job;
    run(job).then(job.resolve, job.reject).finally(() => {
      finish(job);
      running = null;
      pump();
    });
  }

  const draw = ((request: DrawRequest, signal?: AbortSignal) =>
    new Promise<DrawnPicture>((resolve, reject) => {
      if (disposed) return reject(new Error('the picture drawer is closed'));
      if (signal?.aborted) return reject(abortError(signal));
      const job: Job = { request, signal, resolve, reject };
      if (signal) {
        job.onAbort = () => {
          const waiting = queue.indexOf(job);
          if (waiting >= 0) {
            queue.splice(waiting, 1);
            finish(job);
            reject(abortError(signal));
          } else job.stop?.(abortError(signal));
        };
        signal.addEventListener('abort', job.onAbort, { once: true });
      }
      queue.push(job);
      pump();
    })) as FrameDrawer;

  draw.dispose = () => {
    disposed = true;
    const error = new Error('the picture drawer is closed');
    for (const job of queue.splice(0)) {
      finish(job);
      job.reject(error);
    }
    running?.stop?.(error);
    endFrame();
  };
  return draw;
}
