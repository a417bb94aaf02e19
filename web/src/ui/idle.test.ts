import { afterEach, describe, expect, it, vi } from 'vitest';
import { inIdleSlices } from './idle';

type Deadline = { didTimeout: boolean; timeRemaining(): number };

/** Idle callbacks run by hand, each with the deadline the test gives. */
function fakeIdle() {
  const waiting = new Map<number, { run: (deadline: Deadline) => void; timeout?: number }>();
  let handles = 0;
  vi.stubGlobal('requestIdleCallback', (run: (deadline: Deadline) => void, options?: { timeout?: number }) => {
    handles += 1;
    waiting.set(handles, { run, timeout: options?.timeout });
    return handles;
  });
  vi.stubGlobal('cancelIdleCallback', (handle: number) => waiting.delete(handle));
  return {
    waiting,
    /** Runs the one waiting callback with `time` ms left, or as timed out. */
    runNext(time: number | 'timed out') {
      const [[handle, entry]] = [...waiting];
      waiting.delete(handle);
      entry.run({ didTimeout: time === 'timed out', timeRemaining: () => (time === 'timed out' ? 0 : time) });
    },
  };
}

/** Work of `items` steps, one step a check of `more`. */
function steps(items: number) {
  const slices: number[] = [];
  let done = 0;
  const work = (more: () => boolean) => {
    let inSlice = 0;
    while (done < items) {
      done += 1;
      inSlice += 1;
      if (!more()) break;
    }
    slices.push(inSlice);
    return done === items;
  };
  return { work, slices };
}

describe('inIdleSlices', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each([
    ['idle time runs out after every step: a slice a step', [0, 0, 0], [1, 1, 1]],
    ['enough idle time: one slice', [50], [3]],
  ] as const)('%s', (_, deadlines, expected) => {
    const idle = fakeIdle();
    const { work, slices } = steps(3);
    inIdleSlices(work, 1000);
    for (const time of deadlines) idle.runNext(time);
    expect(slices).toEqual(expected);
    expect(idle.waiting.size).toBe(0);
  });

  it('gives a slice that waited past its time-out a short while, and asks again for the rest', () => {
    const idle = fakeIdle();
    // Each look at the clock is 3 ms later.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 3));
    const { work, slices } = steps(10);
    inIdleSlices(work, 1000);
    idle.runNext('timed out');
    expect(slices).toEqual([3]);
    expect(idle.waiting.size).toBe(1);
  });

  it('asks for each slice with the time-out it is given, and none without', () => {
    const idle = fakeIdle();
    inIdleSlices(() => false, 700);
    expect([...idle.waiting.values()].map((entry) => entry.timeout)).toEqual([700]);
    idle.waiting.clear();
    inIdleSlices(() => false);
    expect([...idle.waiting.values()].map((entry) => entry.timeout)).toEqual([undefined]);
  });

  it('stops asking once cancelled between slices', () => {
    const idle = fakeIdle();
    const { work, slices } = steps(3);
    const cancel = inIdleSlices(work);
    idle.runNext(0);
    cancel();
    expect(idle.waiting.size).toBe(0);
    expect(slices).toEqual([1]);
  });

  it('runs short timer tasks where idle callbacks are missing', () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestIdleCallback', undefined);
    const { work, slices } = steps(2);
    inIdleSlices(work);
    expect(slices).toEqual([]);
    vi.runAllTimers();
    expect(slices).toEqual([2]);
  });
});
