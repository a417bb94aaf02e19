import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFrameDrawer, type DrawingFrame, type FrameDrawerOptions } from './frameDrawer';
import limits from '../../../../config/pictures.json';
import { bigScreenGif } from '../../model/hostilePictures.testing';
import { PictureDrawError, type DrawRequest, type DrawResult } from './types';

/** The first bytes of a PNG stating this size (a header is all the drawer reads). */
function pngHead(width: number, height: number): ArrayBuffer {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  return bytes.buffer;
}

type Message = { kind: string; id: number; [field: string]: unknown };
/** How a scripted frame answers a message: a reply, or nothing ever (a picture that spins). */
type Answer = (message: Message) => unknown | 'silent';

const decodedAs = (width: number, height: number) => (message: Message) => ({ kind: 'decoded', id: message.id, width, height, sized: true, ratio: null });
const drawnAsAsked = (message: Message) => ({ kind: 'drawn', id: message.id, png: pngHead(message.width as number, message.height as number) });

/** Frames that answer by a script and log what they were sent; `starts` false leaves a new frame unstarted. */
function scriptedFrames(script: { decoded?: Answer; drawn?: Answer; starts?: boolean } = {}) {
  const made: { sent: Message[]; ended: boolean }[] = [];
  /** Frames kept as live pictures' displays, by the picture's request number. */
  const kept: { id: number; lost: boolean; released: boolean }[] = [];
  const makeFrame = (): DrawingFrame => {
    const log = { sent: [] as Message[], ended: false };
    made.push(log);
    let pending: unknown[] = [];
    let waiter: ((data: unknown) => void) | null = null;
    return {
      get usable() {
        return !log.ended;
      },
      ready: () => (script.starts === false ? new Promise(() => {}) : Promise.resolve()),
      post(message) {
        const sent = message as Message;
        log.sent.push(sent);
        const answer = (sent.kind === 'draw' ? (script.drawn ?? drawnAsAsked) : (script.decoded ?? decodedAs(40, 30)))(sent);
        if (answer === 'silent') return;
        if (waiter) {
          const resolve = waiter;
          waiter = null;
          queueMicrotask(() => resolve(answer));
        } else pending.push(answer);
      },
      reply() {
        if (pending.length > 0) {
          const [first, ...rest] = pending;
          pending = rest;
          return Promise.resolve(first);
        }
        return new Promise((resolve) => (waiter = resolve));
      },
      end() {
        log.ended = true;
      },
      keep(id, onEnd) {
        log.sent.push({ kind: 'show', id });
        log.ended = true;
        const state = { id, lost: false, released: false };
        kept.push(state);
        const display = {
          attach: () => !state.released,
          onLost: () => () => {},
          lose: () => {
            state.lost = true;
            display.release();
          },
          release: () => {
            state.released = true;
            onEnd(display);
          },
        };
        return display;
      },
    };
  };
  return { made, kept, makeFrame };
}

const svg = (text: string) => ({ bytes: new TextEncoder().encode(text), type: 'image/svg+xml' });
const request = (fields: Partial<DrawRequest> = {}): DrawRequest => ({ source: svg('<svg/>'), box: { width: 100, height: 100 }, scale: 1, ...fields });

async function reasonOf(drawing: Promise<unknown>): Promise<string> {
  try {
    await drawing;
  } catch (error) {
    if (error instanceof PictureDrawError) return error.reason;
    return `not a PictureDrawError: ${String(error)}`;
  }
  return 'drawn';
}

const budgets: FrameDrawerOptions = { firstTryMs: 300, fullMs: 5000, startMs: 5000, movesFrames: true };

describe('the frame drawer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('answers a PNG for a drawing it may read back; bytes it may not read back fail, and only a web address is shown live', async () => {
    const readable = scriptedFrames();
    const drawn = (await createFrameDrawer({ ...budgets, makeFrame: readable.makeFrame })(request())) as DrawResult & { png: Blob };
    expect(drawn).toMatchObject({ width: 40, height: 30 });
    expect(drawn.png.type).toBe('image/png');

    const tainted = scriptedFrames({ drawn: (message) => ({ kind: 'tainted', id: message.id }) });
    const draw = createFrameDrawer({ ...budgets, makeFrame: tainted.makeFrame });
    expect(await reasonOf(draw(request({ box: { width: 20, height: 20 } })))).toBe('failed');
    const web = { url: 'http://127.0.0.1:9/picture.svg' };
    const live = await draw(request({ source: web, box: { width: 20, height: 20 } }));
    expect(live).toMatchObject({ live: expect.any(Object), width: 40, height: 30 });
    // Still drawn first, at the size the card gives, so the picture showed it
    // fits the limits; an honest frame is kept, then shows the live picture.
    expect(tainted.made[0].sent.map(({ kind }) => kind)).toEqual(['decode', 'draw', 'load', 'draw', 'show']);
    expect(tainted.made[0].sent[2]).toMatchObject({ url: web.url, maxPixels: limits.frameBitmapPixels });
    expect(tainted.kept).toEqual([{ id: tainted.made[0].sent[2].id, lost: false, released: false }]);
    // The next picture is drawn in a frame of its own.
    expect(await reasonOf(draw(request()))).toBe('failed');
    expect(tainted.made).toHaveLength(2);
  });

  it('fails a picture it could only show as it is where frames cannot be moved without loading again', async () => {
    const tainted = scriptedFrames({ drawn: (message) => ({ kind: 'tainted', id: message.id }) });
    const draw = createFrameDrawer({ ...budgets, movesFrames: false, makeFrame: tainted.makeFrame });
    expect(await reasonOf(draw(request({ source: { url: 'http://127.0.0.1:9/picture.svg' } })))).toBe('failed');
    expect(tainted.kept).toEqual([]);
  });

  it('refuses addresses that are not plain web addresses', async () => {
    const frames = scriptedFrames();
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'http://127.0.0.1/a\nb.svg', 'http://127.0.0.1/a\u0000.svg', 'not an address']) {
      expect(await reasonOf(draw(request({ source: { url } }))), url).toBe('failed');
    }
    expect(frames.made).toHaveLength(0);
  });

  it('loses the live pictures’ frames with a drawing frame it ends, and keeps them through an honest failure', async () => {
    const frames = scriptedFrames({
      decoded: (message) => (message.kind === 'decode' && (message.type as string).includes('bad') ? { kind: 'failed', id: message.id, stage: 'decode' } : decodedAs(40, 30)(message)),
      drawn: (message) => (message.width === 20 ? { kind: 'tainted', id: message.id } : 'silent'),
    });
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    const web = (name: string) => request({ source: { url: `http://127.0.0.1:9/${name}.svg` }, box: { width: 20, height: 20 } });
    await draw(web('a'));
    const released = await draw(web('b'));
    expect(await reasonOf(draw(request({ source: { bytes: new Uint8Array(8), type: 'image/bad' } })))).toBe('failed');
    if ('live' in released) released.live.release();
    expect(frames.kept.map(({ lost, released }) => ({ lost, released }))).toEqual([
      { lost: false, released: false },
      { lost: false, released: true },
    ]);
    // A picture that never answers: its frame is ended at its budget, and the display with it.
    const spinning = reasonOf(draw(request({ budget: 'first' })));
    await vi.advanceTimersByTimeAsync(budgets.firstTryMs!);
    expect(await spinning).toBe('over-budget');
    expect(frames.kept.map(({ lost }) => lost)).toEqual([true, false]);
  });

  it('hands the engine no bitmap whose one frame holds more pixels than the table allows, counting one frame of an animation', async () => {
    const side = Math.sqrt(limits.frameBitmapPixels);
    // The screen, then one frame (control, descriptor, data), then the trailer.
    const animated = (frames: number) => {
      const one = bigScreenGif(side, side);
      return new Uint8Array([...one.subarray(0, 19), ...Array.from({ length: frames }, () => [...one.subarray(19, -1)]).flat(), 0x3b]);
    };
    const frames = scriptedFrames();
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    const cases = [
      { name: 'a GIF screen past the bound', bytes: bigScreenGif(side + 1, side), type: 'image/gif', reason: 'failed' },
      { name: 'a PNG past the bound, whatever type it is given', bytes: new Uint8Array(pngHead(side, side + 1)), type: 'image/webp', reason: 'failed' },
      { name: 'a PNG at the bound', bytes: new Uint8Array(pngHead(side, side)), type: 'image/png', reason: 'drawn' },
      { name: 'three frames at the bound', bytes: animated(3), type: 'image/gif', reason: 'drawn' },
      { name: 'bytes of no known bitmap', bytes: new TextEncoder().encode('<svg/>'), type: 'image/svg+xml', reason: 'drawn' },
      { name: 'an SVG past the byte bound', bytes: new Uint8Array(limits.frameSvgBytes + 1), type: 'image/svg+xml; charset=utf-8', reason: 'failed' },
      { name: 'an SVG at the byte bound', bytes: new Uint8Array(limits.frameSvgBytes), type: 'image/svg+xml', reason: 'drawn' },
    ];
    for (const { name, bytes, type, reason } of cases) expect(await reasonOf(draw(request({ source: { bytes, type } }))), name).toBe(reason);
    expect(frames.made.flatMap(({ sent }) => sent).filter(({ kind }) => kind === 'decode')).toHaveLength(4);
  });

  it.each([
    { name: 'a first try past its budget', budget: 'first' as const, runMs: 300, reason: 'over-budget' },
    { name: 'a full drawing past its budget', budget: 'full' as const, runMs: 5000, reason: 'failed' },
    { name: 'a full drawing is not held to a first try’s budget', budget: 'full' as const, runMs: 300, reason: 'running' },
  ])('$name: $reason', async ({ budget, runMs, reason }) => {
    const frames = scriptedFrames({ drawn: () => 'silent' });
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    let settled = 'running';
    void reasonOf(draw(request({ budget }))).then((why) => (settled = why));
    await vi.advanceTimersByTimeAsync(runMs - 1);
    expect(settled).toBe('running');
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(reason);
    // A frame that ran past its time is ended, and the next drawing gets a new one.
    expect(frames.made[0].ended).toBe(reason !== 'running');
  });

  it('ends a frame that ran late and draws the next picture in a new one', async () => {
    let draws = 0;
    // The first picture never finishes drawing; the rest do.
    const frames = scriptedFrames({ drawn: (message) => ((draws += 1) === 1 ? 'silent' : drawnAsAsked(message)) });
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    const runaway = reasonOf(draw(request({ budget: 'first' })));
    const ordinary = reasonOf(draw(request({ budget: 'first' })));
    await vi.advanceTimersByTimeAsync(300);
    expect(await runaway).toBe('over-budget');
    expect(await ordinary).toBe('drawn');
    expect(frames.made.map(({ ended }) => ended)).toEqual([true, false]);
  });

  it('leaves a drawing for later when its frame does not start, without counting it against the picture', async () => {
    const frames = scriptedFrames({ starts: false });
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    let settled = 'running';
    void reasonOf(draw(request({ budget: 'first' }))).then((why) => (settled = why));
    await vi.advanceTimersByTimeAsync(1000);
    expect(settled).toBe('running');
    await vi.advanceTimersByTimeAsync(4000);
    expect(settled).toBe('backstop');
    expect(frames.made[0]).toEqual({ sent: [], ended: true });
  });

  it.each([
    { name: 'an honest failure to decode keeps the frame', decoded: (message: Message) => ({ kind: 'failed', id: message.id, stage: 'decode' }), ended: false },
    { name: 'a reply to another request ends the frame', decoded: (message: Message) => decodedAs(40, 30)({ ...message, id: message.id + 1 }), ended: true },
    { name: 'a tainted reply to a decode ends the frame', decoded: (message: Message) => ({ kind: 'tainted', id: message.id }), ended: true },
    { name: 'a PNG larger than asked ends the frame', decoded: decodedAs(40, 30), drawn: (message: Message) => ({ kind: 'drawn', id: message.id, png: pngHead(400, 300) }), ended: true },
  ])('$name, and fails the picture', async ({ decoded, drawn, ended }) => {
    const frames = scriptedFrames({ decoded, drawn });
    expect(await reasonOf(createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame })(request()))).toBe('failed');
    expect(frames.made[0].ended).toBe(ended);
  });

  it.each([
    { budget: 'full' as const, endsAtOnce: true },
    // Cheaper than a new frame's process, and live pictures' frames share that process.
    { budget: 'first' as const, endsAtOnce: false },
  ])('calls off a running $budget try at once, and a waiting one without sending it; its frame ends at once: $endsAtOnce', async ({ budget, endsAtOnce }) => {
    const frames = scriptedFrames({ drawn: () => 'silent' });
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    const [first, second] = [new AbortController(), new AbortController()];
    const running = reasonOf(draw(request({ budget }), first.signal));
    const waiting = reasonOf(draw(request({ source: svg('<svg id="waiting"/>') }), second.signal));
    await vi.advanceTimersByTimeAsync(10);
    second.abort();
    first.abort();
    expect([await running, await waiting]).toEqual(['cancelled', 'cancelled']);
    expect(frames.made[0].ended).toBe(endsAtOnce);
    // A first try left to run is still ended at its budget.
    await vi.advanceTimersByTimeAsync(budgets.firstTryMs!);
    expect(frames.made[0].ended).toBe(true);
    expect(frames.made.flatMap(({ sent }) => sent).filter(({ kind }) => kind === 'decode')).toHaveLength(1);
  });

  it('draws waiting pictures by priority, then first tries before full ones, then in order of arrival', async () => {
    const frames = scriptedFrames();
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    const named = (name: string, fields: Partial<DrawRequest>) => draw(request({ source: svg(name), ...fields }));
    await Promise.all([
      named('hidden full', { priority: 2, budget: 'full' }),
      named('in view full', { priority: 1, budget: 'full' }),
      named('hidden first', { priority: 2, budget: 'first' }),
      named('in view first', { priority: 1, budget: 'first' }),
      named('in view first, later', { priority: 1, budget: 'first' }),
      named('urgent full', { priority: 0, budget: 'full' }),
    ]);
    const order = frames.made[0].sent.filter(({ kind }) => kind === 'decode').map(({ bytes }) => new TextDecoder().decode(bytes as ArrayBuffer));
    expect(order).toEqual(['urgent full', 'in view first', 'in view first, later', 'in view full', 'hidden first', 'hidden full']);
  });

  it('rejects every request not yet answered when it is closed', async () => {
    const frames = scriptedFrames({ drawn: () => 'silent' });
    const draw = createFrameDrawer({ ...budgets, makeFrame: frames.makeFrame });
    const drawings = [reasonOf(draw(request())), reasonOf(draw(request()))];
    await vi.advanceTimersByTimeAsync(10);
    draw.dispose();
    expect(await Promise.all(drawings)).toEqual(['cancelled', 'cancelled']);
    expect(await reasonOf(draw(request()))).toBe('cancelled');
  });
});
