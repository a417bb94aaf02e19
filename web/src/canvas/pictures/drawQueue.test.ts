import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import limits from '../../../../config/pictures.json';
import { ADDRESS_DRAWINGS_AT_ONCE, DRAW_PRIORITY, DrawQueue, hurryDrawings, REMEMBERED_FAILURES, type DrawQueueOptions } from './drawQueue';
import { releaseShownUrl, shownUrl } from './shownUrls';
import { PictureDrawError, type DrawFailure, type DrawnPicture, type Drawer, type DrawRequest, type DrawResult, type PictureSource } from './types';

/** A drawing handed to the stand-in drawer, settled by the test. */
interface Call {
  request: DrawRequest;
  signal: AbortSignal;
  resolve(result: DrawResult): void;
  reject(reason: DrawFailure): void;
}

function standIn() {
  const calls: Call[] = [];
  const drawer = (request: DrawRequest, signal?: AbortSignal) =>
    new Promise<DrawResult>((resolve, reject) => {
      calls.push({ request, signal: signal!, resolve, reject: (reason) => reject(new PictureDrawError(reason)) });
      signal?.addEventListener('abort', () => reject(new PictureDrawError('cancelled')));
    });
  const urls = () => calls.map((call) => nameOf(call.request));
  return { calls, drawer, urls };
}

const picture = (width = 1): DrawResult => ({ png: new Blob([]), width, height: 1 });
/** A picture the page holds, known by its name (its type here) instead of a digest. */
const request = (name: string, box = 100, scale = 2): DrawRequest => ({ source: { bytes: new Uint8Array(0), type: name }, box: { width: box, height: box }, scale });
const nameOf = ({ source }: DrawRequest) => ('type' in source ? source.type : 'url' in source ? source.url : source.path);
const byName = async (source: PictureSource) => ('type' in source ? source.type : 'url' in source ? source.url : source.path);
const make = (drawer: Drawer, options: DrawQueueOptions = {}) => new DrawQueue(drawer, { keyOf: byName, ...options });
/** Lets the queue's key look-ups and settlements run. */
const settle = () => new Promise<void>((done) => setTimeout(done, 0));
const outcome = (result: Promise<DrawResult>) =>
  result.then(
    (drawn) => drawn,
    (error: unknown) => (error instanceof PictureDrawError ? error.reason : 'other'),
  );

describe('DrawQueue', () => {
  it('shares one drawing between requests for the same content and room', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer);
    const first = queue.want(request('a'));
    const second = queue.want(request('a'));
    const otherBox = queue.want(request('a', 200));
    const otherScale = queue.want(request('a', 100, 4));
    await settle();
    expect(urls()).toEqual(['a', 'a', 'a']);
    const drawn = picture();
    calls[0].resolve(drawn);
    expect(await first.result).toBe(drawn);
    expect(await second.result).toBe(drawn);
    otherBox.drop();
    otherScale.drop();
  });

  it('hands a live picture’s frame to one card and draws it again for another, and ends one answered after its call-off', async () => {
    const { calls, drawer } = standIn();
    const queue = make(drawer);
    const livePicture = () => {
      const view = { attach: () => true, onLost: () => () => {}, release: vi.fn() };
      return { result: { live: view, width: 1, height: 1 }, view };
    };
    const first = queue.want(request('a'));
    const second = queue.want(request('a'));
    await settle();
    const one = livePicture();
    calls[0].resolve(one.result);
    expect(await first.result).toBe(one.result);
    await settle();
    expect(calls).toHaveLength(2);
    const two = livePicture();
    calls[1].resolve(two.result);
    expect(await second.result).toBe(two.result);

    // A drawer that answers a drawing called off as it ended.
    const late = livePicture();
    let answer!: (result: DrawResult) => void;
    const deaf = make(() => new Promise<DrawResult>((resolve) => (answer = resolve)));
    const dropped = deaf.want(request('b'));
    await settle();
    dropped.drop();
    answer(late.result);
    await settle();
    expect(late.view.release).toHaveBeenCalled();
    expect(one.view.release).not.toHaveBeenCalled();
  });

  it('draws a live picture lost with its frame again once no picture not shown yet waits for a first try, and before full tries', async () => {
    const { calls, drawer } = standIn();
    const queue = make(drawer, { running: 1 });
    const kept: DrawRequest = { source: { url: 'https://kept.test/a.svg' }, box: { width: 100, height: 100 }, scale: 2 };
    const lost = new Set<() => void>();
    const view = { attach: () => true, onLost: (listener: () => void) => (lost.add(listener), () => lost.delete(listener)), release: vi.fn() };
    queue.want(kept);
    for (const name of ['runaway-0', 'runaway-1', 'ordinary']) queue.want(request(name));
    await settle();
    calls[0].resolve({ live: view, width: 1, height: 1 });
    await settle();
    // The runaway's frame goes, and the live picture's with it; its card wants it again.
    for (const listener of lost) listener();
    queue.want(kept);
    calls[1].reject('over-budget');
    await settle();
    calls[2].reject('over-budget');
    await settle();
    calls[3].resolve(picture());
    await settle();
    expect(calls.map((call) => `${nameOf(call.request)}:${call.request.budget}`)).toEqual([
      'https://kept.test/a.svg:first',
      'runaway-0:first',
      'runaway-1:first',
      'ordinary:first',
      'https://kept.test/a.svg:first',
      'runaway-0:full',
    ]);
  });

  it('hands a drawing done to a card asking later, while a card still holds its PNG', async () => {
    const { calls, drawer } = standIn();
    const queue = make(drawer);
    const first = queue.want(request('a'));
    await settle();
    const drawn = picture(3);
    calls[0].resolve(drawn);
    const { png } = (await first.result) as DrawnPicture;
    const url = shownUrl(png);
    expect(await queue.want(request('a')).result).toEqual({ png, width: 3, height: 1 });
    expect(calls).toHaveLength(1);
    releaseShownUrl(url);
    queue.want(request('a'));
    await settle();
    expect(calls).toHaveLength(2);
  });

  it('keys bytes by their digest and type', async () => {
    const { drawer, calls } = standIn();
    const queue = new DrawQueue(drawer);
    const bytes = (values: number[]) => ({ source: { bytes: Uint8Array.from(values), type: 'image/svg+xml' }, box: { width: 10, height: 10 }, scale: 2 });
    queue.want(bytes([1, 2, 3]));
    queue.want(bytes([1, 2, 3]));
    queue.want(bytes([1, 2, 4]));
    queue.want({ ...bytes([1, 2, 3]), source: { bytes: Uint8Array.from([1, 2, 3]), type: 'image/png' } });
    await vi.waitFor(() => expect(calls).toHaveLength(3));
  });

  it('draws no more than its limit at once and starts the next as one ends', async () => {
    const { calls, drawer } = standIn();
    const queue = make(drawer, { running: 4 });
    for (const url of ['a', 'b', 'c', 'd', 'e', 'f']) queue.want(request(url));
    await settle();
    expect(calls).toHaveLength(4);
    calls[0].reject('failed');
    await settle();
    expect(calls).toHaveLength(5);
  });

  it('hands a drawer as many drawings at once as it says it takes, the shared table\'s number when it says none', async () => {
    for (const atOnce of [undefined, limits.drawRunning + 3]) {
      const { calls, drawer } = standIn();
      const queue = make(Object.assign(drawer, { atOnce }));
      for (let index = 0; index < limits.drawRunning + 5; index += 1) queue.want(request(`p${index}`));
      await settle();
      expect(calls).toHaveLength(atOnce ?? limits.drawRunning);
    }
  });

  it('counts drawings of web addresses apart, so servers that never answer hold up no picture the page holds', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer, { running: 2 });
    for (let at = 0; at <= ADDRESS_DRAWINGS_AT_ONCE; at += 1) queue.want({ source: { url: `https://hung.test/${at}` }, box: { width: 10, height: 10 }, scale: 2 });
    queue.want(request('a'));
    queue.want(request('b'));
    queue.want(request('c'));
    await settle();
    expect(calls).toHaveLength(ADDRESS_DRAWINGS_AT_ONCE + 2);
    expect(urls().slice(-2)).toEqual(['a', 'b']);
  });

  it('draws cards in view before hidden ones, and follows a change of priority', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer, { running: 1 });
    queue.want(request('busy'));
    queue.want(request('hidden-1'), DRAW_PRIORITY.hidden);
    const raised = queue.want(request('hidden-2'), DRAW_PRIORITY.hidden);
    queue.want(request('shown'), DRAW_PRIORITY.inView);
    await settle();
    raised.setPriority(DRAW_PRIORITY.urgent);
    for (let at = 0; at < 4; at += 1) {
      calls[at].resolve(picture());
      await settle();
    }
    expect(urls()).toEqual(['busy', 'hidden-2', 'shown', 'hidden-1']);
  });

  it('draws a hidden card\'s first try before a full try of a card in view', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer, { running: 1 });
    queue.want(request('runaway'), DRAW_PRIORITY.inView);
    await settle();
    queue.want(request('hidden'), DRAW_PRIORITY.hidden);
    await settle();
    calls[0].reject('over-budget');
    await settle();
    expect(urls()).toEqual(['runaway', 'hidden']);
  });

  it('makes every waiting drawing urgent while an export waits', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer, { running: 1 });
    queue.want(request('busy'));
    queue.want(request('hidden'), DRAW_PRIORITY.hidden);
    queue.want(request('shown'), DRAW_PRIORITY.inView);
    await settle();
    const release = hurryDrawings();
    calls[0].resolve(picture());
    await settle();
    release();
    expect(urls()).toEqual(['busy', 'hidden']);
    expect(calls[1].request.priority).toBe(DRAW_PRIORITY.urgent);
  });

  it.each([
    ['below the first', -1, 0],
    ['past the last the host takes', limits.drawMaxPriority + 5, limits.drawMaxPriority],
  ])('hands the drawer a priority %s as the nearest it takes', async (_name, wanted, handed) => {
    const { calls, drawer } = standIn();
    make(drawer).want(request('a'), wanted);
    await settle();
    expect(calls[0].request.priority).toBe(handed);
  });

  it.each<[string, DrawFailure[], Array<'first' | 'full'>, string]>([
    ['a drawing past its first budget is tried with the full one', ['over-budget'], ['first', 'full'], 'drawn'],
    ['past the full budget it has failed', ['over-budget', 'over-budget'], ['first', 'full'], 'failed'],
    ['a drawing ended by the backstop is tried once more', ['backstop'], ['first', 'full'], 'drawn'],
    ['a second backstop ends it', ['backstop', 'backstop'], ['first', 'full'], 'failed'],
    ['over budget, then the backstop, then once more', ['over-budget', 'backstop'], ['first', 'full', 'full'], 'drawn'],
    ['a failure is final', ['failed'], ['first'], 'failed'],
  ])('%s', async (_name, answers, budgets, end) => {
    const { calls, drawer } = standIn();
    const queue = make(drawer);
    const wanted = queue.want(request('a'));
    for (const [at, answer] of answers.entries()) {
      await settle();
      calls[at].reject(answer);
    }
    await settle();
    calls[answers.length]?.resolve(picture());
    const result = await outcome(wanted.result);
    expect(calls.map((call) => call.request.budget)).toEqual(budgets);
    expect(typeof result === 'string' ? result : 'drawn').toBe(end);
  });

  it('puts a retry with the full budget behind every waiting first try', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer, { running: 1 });
    queue.want(request('slow'));
    queue.want(request('b'));
    queue.want(request('c'));
    await settle();
    calls[0].reject('over-budget');
    await settle();
    calls[1].resolve(picture());
    await settle();
    calls[2].resolve(picture());
    await settle();
    expect(calls.map((call) => `${nameOf(call.request)}:${call.request.budget}`)).toEqual(['slow:first', 'b:first', 'c:first', 'slow:full']);
    expect(urls()).toHaveLength(4);
  });

  it('remembers a failure for the room at its scale and larger ones, and draws a smaller scale or another room again', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer);
    const first = queue.want(request('a', 100, 4));
    await settle();
    calls[0].reject('failed');
    expect(await outcome(first.result)).toBe('failed');
    for (const scale of [4, 8]) expect(await outcome(queue.want(request('a', 100, scale)).result)).toBe('failed');
    const smaller = queue.want(request('a', 100, 2));
    queue.want(request('a', 200, 4));
    await settle();
    expect(calls.map((call) => `${nameOf(call.request)} ${call.request.box.width} @${call.request.scale}`)).toEqual(['a 100 @4', 'a 100 @2', 'a 200 @4']);
    // Failing smaller, it is remembered at the smaller scale.
    calls[1].reject('failed');
    expect(await outcome(smaller.result)).toBe('failed');
    expect(await outcome(queue.want(request('a', 100, 2.83)).result)).toBe('failed');
    expect(urls()).toHaveLength(3);
  });

  it('fails waiting drawings of the same picture and room at larger scales with it, and draws smaller ones', async () => {
    const { calls, drawer } = standIn();
    const queue = make(drawer, { running: 1 });
    queue.want(request('a', 100, 4));
    const sharper = queue.want(request('a', 100, 8));
    const smaller = queue.want(request('a', 100, 2));
    await settle();
    calls[0].reject('failed');
    expect(await outcome(sharper.result)).toBe('failed');
    await settle();
    expect(calls.map((call) => call.request.scale)).toEqual([4, 2]);
    const drawn = picture();
    calls[1].resolve(drawn);
    expect(await smaller.result).toBe(drawn);
  });

  it('forgets the oldest failure past its memory', async () => {
    const drawer = () => Promise.reject(new PictureDrawError('failed'));
    const drawn = vi.fn(drawer);
    const queue = make(drawn, { running: 64 });
    for (let at = 0; at <= REMEMBERED_FAILURES; at += 1) await outcome(queue.want(request(`p${at}`)).result);
    drawn.mockClear();
    await outcome(queue.want(request(`p${REMEMBERED_FAILURES}`)).result);
    expect(drawn).not.toHaveBeenCalled();
    await outcome(queue.want(request('p0')).result);
    expect(drawn).toHaveBeenCalledTimes(1);
  });

  it('calls off what nobody wants: a waiting drawing is dropped, a running one aborted', async () => {
    const { calls, drawer, urls } = standIn();
    const queue = make(drawer, { running: 1 });
    const running = queue.want(request('a'));
    const shared = queue.want(request('a'));
    const waiting = queue.want(request('b'));
    queue.want(request('c'));
    await settle();
    waiting.drop();
    running.drop();
    expect(calls[0].signal.aborted).toBe(false);
    shared.drop();
    expect(calls[0].signal.aborted).toBe(true);
    await settle();
    expect(urls()).toEqual(['a', 'c']);
  });

  it('draws again what was called off once it is wanted again', async () => {
    const { calls, drawer } = standIn();
    const queue = make(drawer);
    queue.want(request('a')).drop();
    const early = queue.want(request('b'));
    await settle();
    early.drop();
    const again = queue.want(request('b'));
    await settle();
    calls.at(-1)!.resolve(picture(7));
    expect(await again.result).toEqual(picture(7));
    expect(calls.map((call) => call.signal.aborted)).toEqual([true, false]);
  });

  describe('with runaway pictures', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    /** Runaways end at the first budget (1 s), then at the full one (5 s); ordinary pictures take 0.2 s. */
    const timedDrawer = (request: DrawRequest, signal?: AbortSignal) =>
      new Promise<DrawResult>((resolve, reject) => {
        const runaway = nameOf(request).startsWith('runaway');
        const timer = setTimeout(
          () => (runaway ? reject(new PictureDrawError(request.budget === 'first' ? 'over-budget' : 'failed')) : resolve(picture())),
          runaway ? (request.budget === 'first' ? 1000 : 5000) : 200,
        );
        signal?.addEventListener('abort', () => {
          clearTimeout(timer);
          reject(new PictureDrawError('cancelled'));
        });
      });

    it.each([
      // Five rounds of four first tries.
      ['hidden like them', DRAW_PRIORITY.hidden, DRAW_PRIORITY.hidden, 10_000],
      ['hidden, they in view', DRAW_PRIORITY.hidden, DRAW_PRIORITY.inView, 10_000],
      // The first round's tries end at their budget.
      ['in view, they hidden', DRAW_PRIORITY.inView, DRAW_PRIORITY.hidden, 1_500],
    ])('an ordinary picture placed after 20 runaways (%s) shows soon', async (_name, priority, runaways, within) => {
      const queue = make(timedDrawer, { running: 4 });
      for (let at = 0; at < 20; at += 1) queue.want(request(`runaway-${at}`), runaways);
      let shown = false;
      void queue.want(request('ordinary'), priority).result.then(() => (shown = true));
      await vi.advanceTimersByTimeAsync(within);
      expect(shown).toBe(true);
    });

    it('draws no runaway again once it failed, when cards come back', async () => {
      const drawn = vi.fn(timedDrawer);
      const queue = make(drawn, { running: 4 });
      const first = outcome(queue.want(request('runaway')).result);
      await vi.advanceTimersByTimeAsync(6_000);
      expect(await first).toBe('failed');
      expect(await outcome(queue.want(request('runaway', 100, 2.83)).result)).toBe('failed');
      expect(drawn).toHaveBeenCalledTimes(2);
    });
  });
});
