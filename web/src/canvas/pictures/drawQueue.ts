// The page's one queue of drawings, whichever drawer draws. Requests for the
// same content and room share a drawing; at most a few run at once; cards in
// view go first; a first try gets a short budget, so pictures that run away
// wait behind every ordinary first try; a live picture lost with its drawer's
// frame waits behind every picture not shown yet; a drawing nobody wants any more is
// called off; a picture that failed is not drawn again for the same room at
// that scale or a larger one (a smaller one may fit the limits it ran past),
// and one drawn is not drawn again while a card still shows it.
import limits from '../../../../config/pictures.json';
import { boxKey, contentKey } from './pictureKeys';
import { isShown } from './shownUrls';
import { isLive, PictureDrawError, type DrawBudget, type DrawnPicture, type Drawer, type DrawRequest, type DrawResult, type LivePicture, type PictureSource } from './types';

/** Lower is sooner. */
export const DRAW_PRIORITY = { urgent: 0, inView: 1, hidden: 2 } as const;

/**
 * Drawings of web addresses handed to the drawer at once, apart from the rest:
 * most of such a drawing is waiting for a server (bounded by the drawer's own
 * fetch limit), which must not keep other pictures (those the page holds, or
 * local files the host reads) from being drawn.
 */
export const ADDRESS_DRAWINGS_AT_ONCE = limits.webPicturesAtOnce;

/** Failures (and drawings done) remembered, the oldest forgotten first. */
export const REMEMBERED_FAILURES = limits.drawRemembered;

/** One card's interest in a drawing. */
export interface WantedDrawing {
  /** The drawing, or a PictureDrawError('failed'); never settles once dropped. */
  readonly result: Promise<DrawResult>;
  setPriority(priority: number): void;
  /** No longer wanted: a drawing no one else wants is called off. */
  drop(): void;
}

export interface DrawQueueOptions {
  /** Drawings handed to the drawer at once; the drawer's own number, else the shared table's, unless told. */
  running?: number;
  /** Drawings of web addresses handed to the drawer at once, counted apart. */
  addresses?: number;
  /** The content key of a picture; SHA-256 of its bytes unless told. */
  keyOf?: (source: PictureSource) => Promise<string | undefined>;
}

interface Interest {
  priority: number;
  dropped: boolean;
  entry?: Entry;
  resolve(result: DrawResult): void;
  reject(error: unknown): void;
}

interface Entry {
  key: string;
  failureKey: string;
  request: DrawRequest;
  interests: Set<Interest>;
  budget: DrawBudget;
  /** A drawing ended by the backstop alone is tried once more. */
  retried: boolean;
  /** Order within a lane: a requeued drawing goes behind every waiting one. */
  order: number;
  /** A live picture drawn again after its frame was lost. */
  again: boolean;
  abort?: AbortController;
}

let hurried = 0;

/** Every waiting drawing is urgent until the returned function is called (an export that waits for them). */
export function hurryDrawings(): () => void {
  hurried += 1;
  let done = false;
  return () => {
    if (!done) hurried -= 1;
    done = true;
  };
}

const isAddress = (entry: Entry) => 'url' in entry.request.source;

const reasonOf = (error: unknown) => (error instanceof PictureDrawError ? error.reason : 'failed');

export class DrawQueue {
  private readonly entries = new Map<string, Entry>();
  private readonly waiting = new Set<Entry>();
  private readonly running = new Set<Entry>();
  /** The least scale a picture failed at, by picture and room. */
  private readonly failures = new Map<string, number>();
  /** Live pictures whose frames were lost, by drawing, until a card wants them again. */
  private readonly lost = new Set<string>();
  /** Drawings done, kept for as long as some card still shows their PNG. */
  private readonly done = new Map<string, { png: WeakRef<Blob>; width: number; height: number }>();
  private readonly limit: number;
  private readonly addressLimit: number;
  private readonly keyOf: (source: PictureSource) => Promise<string | undefined>;
  private order = 0;
  private unkeyed = 0;

  constructor(
    private readonly drawer: Drawer,
    options: DrawQueueOptions = {},
  ) {
    this.limit = Math.max(1, options.running ?? drawer.atOnce ?? limits.drawRunning);
    this.addressLimit = Math.max(1, options.addresses ?? ADDRESS_DRAWINGS_AT_ONCE);
    this.keyOf = options.keyOf ?? contentKey;
  }

  /** Wants a drawing of the request at the given priority. */
  want(request: DrawRequest, priority: number = DRAW_PRIORITY.inView): WantedDrawing {
    const interest = { priority, dropped: false } as Interest;
    const result = new Promise<DrawResult>((resolve, reject) => {
      interest.resolve = resolve;
      interest.reject = reject;
    });
    // A card that went away before its answer leaves no unhandled failure.
    result.catch(() => {});
    const settleLater = (content: string | undefined) => {
      if (interest.dropped) return;
      const failureKey = content === undefined ? `unkeyed ${(this.unkeyed += 1)}` : `${content} ${boxKey(request.box)}`;
      const failedAt = this.failures.get(failureKey);
      if (failedAt !== undefined && request.scale >= failedAt) {
        this.remember(failureKey, failedAt);
        interest.reject(new PictureDrawError('failed', 'the picture failed before in this room at this scale'));
        return;
      }
      this.join(interest, request, failureKey, `${failureKey} @${request.scale}`);
    };
    this.keyOf(request.source).then(settleLater, () => settleLater(undefined));
    return {
      result,
      setPriority: (next) => {
        interest.priority = next;
        this.pump();
      },
      drop: () => {
        if (interest.dropped) return;
        interest.dropped = true;
        const { entry } = interest;
        if (!entry) return;
        entry.interests.delete(interest);
        if (entry.interests.size === 0) this.callOff(entry);
      },
    };
  }

  private join(interest: Interest, request: DrawRequest, failureKey: string, key: string): void {
    const done = this.done.get(key);
    const png = done?.png.deref();
    if (done && png && isShown(png)) {
      interest.resolve({ png, width: done.width, height: done.height });
      return;
    }
    if (done) this.done.delete(key);
    let entry = this.entries.get(key);
    if (!entry) {
      entry = { key, failureKey, request, interests: new Set(), budget: 'first', retried: false, order: (this.order += 1), again: this.lost.delete(key) };
      this.entries.set(key, entry);
      this.waiting.add(entry);
    }
    entry.interests.add(interest);
    interest.entry = entry;
    this.pump();
  }

  private callOff(entry: Entry): void {
    this.entries.delete(entry.key);
    if (this.waiting.delete(entry)) return;
    // A running drawing keeps its turn until the drawer answers the abort.
    entry.abort?.abort(new PictureDrawError('cancelled'));
  }

  private priorityOf(entry: Entry): number {
    if (hurried > 0) return DRAW_PRIORITY.urgent;
    let best = Infinity;
    for (const interest of entry.interests) best = Math.min(best, interest.priority);
    return best;
  }

  /**
   * The waiting drawing to start next, of those whose kind (web address or
   * bytes) has room: first tries before full ones (a full try is of a picture
   * that already ran past its short budget), then the most urgent, then the oldest.
   * A lost live picture is drawn again once no picture not shown yet waits for
   * its first try, in either lane: the runaway that ended its frame is most
   * likely followed by others, each of which would end it again, and a drawer
   * that draws one picture at a time would otherwise put it before them.
   */
  private next(): Entry | undefined {
    let addresses = 0;
    for (const entry of this.running) if (isAddress(entry)) addresses += 1;
    const roomFor = { address: addresses < this.addressLimit, bytes: this.running.size - addresses < this.limit };
    const tierOf = (entry: Entry) => (entry.budget === 'full' ? 2 : entry.again ? 1 : 0);
    let firstTries = false;
    for (const entry of this.waiting) firstTries ||= tierOf(entry) === 0;
    let best: Entry | undefined;
    let bestRank: [number, number, number] | undefined;
    for (const entry of this.waiting) {
      if (!roomFor[isAddress(entry) ? 'address' : 'bytes'] || (firstTries && entry.again)) continue;
      const rank: [number, number, number] = [tierOf(entry), this.priorityOf(entry), entry.order];
      if (!bestRank || rank[0] < bestRank[0] || (rank[0] === bestRank[0] && (rank[1] < bestRank[1] || (rank[1] === bestRank[1] && rank[2] < bestRank[2])))) {
        best = entry;
        bestRank = rank;
      }
    }
    return best;
  }

  private pump(): void {
    for (let entry = this.next(); entry; entry = this.next()) {
      this.waiting.delete(entry);
      this.start(entry);
    }
  }

  private start(entry: Entry): void {
    this.running.add(entry);
    const abort = new AbortController();
    entry.abort = abort;
    const request: DrawRequest = { ...entry.request, budget: entry.budget, priority: Math.min(limits.drawMaxPriority, Math.max(0, this.priorityOf(entry))) };
    let drawing: Promise<DrawResult>;
    try {
      drawing = this.drawer(request, abort.signal);
    } catch (error) {
      drawing = Promise.reject(error);
    }
    drawing.then(
      (result) => {
        // A live picture's frame shows in one card: one nobody takes is ended.
        if (abort.signal.aborted && isLive(result)) result.live.release();
        this.finish(entry, abort, () => (isLive(result) ? this.settleLive(entry, result) : this.settleDrawn(entry, result)));
      },
      (error: unknown) => this.finish(entry, abort, () => this.failed(entry, error)),
    );
  }

  private settleDrawn(entry: Entry, result: DrawnPicture): void {
    this.keep(entry.key, result);
    this.settle(entry, (interest) => interest.resolve(result));
  }

  /** A live picture's frame goes to its first card; the others have it drawn again for them. */
  private settleLive(entry: Entry, result: LivePicture): void {
    const [first, ...others] = entry.interests;
    if (!first) result.live.release();
    else result.live.onLost(() => this.loseLive(entry.key));
    this.settle(entry, (interest) => interest === first && interest.resolve(result));
    for (const interest of others) this.join(interest, entry.request, entry.failureKey, entry.key);
  }

  private finish(entry: Entry, abort: AbortController, then: () => void): void {
    this.running.delete(entry);
    entry.abort = undefined;
    // A drawing called off is already forgotten.
    if (!abort.signal.aborted) then();
    this.pump();
  }

  private settle(entry: Entry, each: (interest: Interest) => void): void {
    this.entries.delete(entry.key);
    for (const interest of entry.interests) {
      interest.entry = undefined;
      each(interest);
    }
    entry.interests.clear();
  }

  private failed(entry: Entry, error: unknown): void {
    const reason = reasonOf(error);
    if ((reason === 'over-budget' && entry.budget === 'first') || (reason === 'backstop' && !entry.retried)) {
      if (reason === 'backstop') entry.retried = true;
      entry.budget = 'full';
      entry.order = this.order += 1;
      this.waiting.add(entry);
      return;
    }
    if (reason === 'cancelled') {
      // Called off by the drawer itself (it closed): nothing is remembered.
      this.settle(entry, (interest) => interest.reject(error));
      return;
    }
    const scale = entry.request.scale;
    this.remember(entry.failureKey, Math.min(scale, this.failures.get(entry.failureKey) ?? scale));
    const failure = new PictureDrawError('failed', error instanceof Error ? error.message : String(error));
    this.settle(entry, (interest) => interest.reject(failure));
    // Larger scales of the same picture in the same room fail with it.
    for (const other of [...this.waiting]) {
      if (other.failureKey !== entry.failureKey || other.request.scale < scale) continue;
      this.waiting.delete(other);
      this.settle(other, (interest) => interest.reject(failure));
    }
  }

  private keep(key: string, { png, width, height }: DrawnPicture): void {
    this.done.delete(key);
    this.done.set(key, { png: new WeakRef(png), width, height });
    if (this.done.size > REMEMBERED_FAILURES) this.done.delete(this.done.keys().next().value!);
  }

  private loseLive(key: string): void {
    this.lost.add(key);
    if (this.lost.size > REMEMBERED_FAILURES) this.lost.delete(this.lost.values().next().value!);
  }

  private remember(failureKey: string, scale: number): void {
    this.failures.delete(failureKey);
    this.failures.set(failureKey, scale);
    if (this.failures.size > REMEMBERED_FAILURES) this.failures.delete(this.failures.keys().next().value!);
  }
}

const queues = new WeakMap<Drawer, DrawQueue>();

/** The one queue of a drawer. */
export function queueOf(drawer: Drawer): DrawQueue {
  let queue = queues.get(drawer);
  if (!queue) {
    queue = new DrawQueue(drawer);
    queues.set(drawer, queue);
  }
  return queue;
}
