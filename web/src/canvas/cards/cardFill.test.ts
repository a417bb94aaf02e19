import { describe, expect, it, vi } from 'vitest';
import { createCardFill, type FrameClock } from './cardFill';

/** Frames run by hand: `frame()` runs the one asked for, if any. */
function manualFrames() {
  let next: (() => void) | undefined;
  let asked = 0;
  const clock: FrameClock = {
    request(run) {
      next = run;
      asked += 1;
      return asked;
    },
    cancel: () => {
      next = undefined;
    },
  };
  return {
    clock,
    pending: () => next !== undefined,
    frame() {
      const run = next;
      next = undefined;
      run?.();
    },
  };
}

describe('createCardFill', () => {
  it('defers only while the view moves', () => {
    const fill = createCardFill(manualFrames().clock);
    expect(fill.deferring()).toBe(false);
    fill.setMoving(true);
    expect(fill.deferring()).toBe(true);
    fill.setMoving(false);
    expect(fill.deferring()).toBe(false);
  });

  it('fills the waiting cards a slice a frame, first come first, and asks for no frame once none waits', () => {
    const frames = manualFrames();
    const fill = createCardFill(frames.clock, 2);
    const filled: string[] = [];
    for (const id of ['a', 'b', 'c']) fill.request(() => filled.push(id));
    expect(filled).toEqual([]);
    frames.frame();
    expect(filled).toEqual(['a', 'b']);
    // Resting keeps the turns: the rest still come a slice a frame.
    fill.setMoving(false);
    frames.frame();
    expect(filled).toEqual(['a', 'b', 'c']);
    expect(frames.pending()).toBe(false);
  });

  it('skips a card taken off the queue, and one fill asked twice fills twice', () => {
    const frames = manualFrames();
    const fill = createCardFill(frames.clock, 1);
    const gone = vi.fn();
    const twice = vi.fn();
    const cancel = fill.request(gone);
    fill.request(twice);
    fill.request(twice);
    cancel();
    frames.frame();
    frames.frame();
    expect(gone).not.toHaveBeenCalled();
    expect(twice).toHaveBeenCalledTimes(2);
  });

  it('drops every waiting card and its frame when disposed', () => {
    const frames = manualFrames();
    const fill = createCardFill(frames.clock);
    const waiting = vi.fn();
    fill.request(waiting);
    fill.dispose();
    expect(frames.pending()).toBe(false);
    frames.frame();
    expect(waiting).not.toHaveBeenCalled();
  });
});
