// Cards that come into view while the view moves (a pan, a wheel zoom) draw
// their content in turn across frames, not all in the frame that reveals
// them: a row of cards coming in at once spent most of that frame on it.
// Until its turn a card shows its empty body, of its size and with its handle
// marks, so wires and the library's measures are what the content gives.

/**
 * How many waiting cards draw their content in one frame. One card's content
 * costs a slow machine about as much as the rest of a frame.
 */
export const FILLED_PER_FRAME = 1;

export interface FrameClock {
  request(run: () => void): number;
  cancel(handle: number): void;
}

export interface CardFill {
  /** Whether a card that mounts now waits for its turn: only while the view moves. */
  deferring(): boolean;
  /** The view started or stopped moving. Cards already waiting keep their turns either way. */
  setMoving(moving: boolean): void;
  /** Queues `fill` for a coming frame; answers the function that takes it off the queue. */
  request(fill: () => void): () => void;
  /** Drops every waiting card and the frame asked for. */
  dispose(): void;
}

const animationFrames: FrameClock = {
  request: (run) => requestAnimationFrame(() => run()),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export function createCardFill(clock: FrameClock = animationFrames, perFrame = FILLED_PER_FRAME): CardFill {
  let moving = false;
  // Insertion order is the order the cards mounted in, so the first to come in fill first.
  const waiting = new Set<() => void>();
  let frame: number | undefined;

  const schedule = () => {
    if (frame === undefined && waiting.size > 0) frame = clock.request(turn);
  };
  function turn() {
    frame = undefined;
    let filled = 0;
    for (const fill of waiting) {
      if (filled === perFrame) break;
      waiting.delete(fill);
      filled += 1;
      fill();
    }
    schedule();
  }

  return {
    deferring: () => moving,
    setMoving(next) {
      moving = next;
    },
    request(fill) {
      // A function object of its own, so that one fill requested twice holds two places.
      const entry = () => fill();
      waiting.add(entry);
      schedule();
      return () => {
        waiting.delete(entry);
      };
    },
    dispose() {
      waiting.clear();
      if (frame !== undefined) clock.cancel(frame);
      frame = undefined;
    },
  };
}
