// Whether the user is in the middle of a pointer or wheel gesture: a pan, a
// wheel zoom, a node or selection drag. Work that can take a frame of its own
// (storing the workspace draft) waits for the gesture to end, so that the
// gesture's frames stay smooth; a gesture changes the project as it goes, so
// that work would only have to be done again after it anyway.

/** A wheel gesture ends when no wheel event came for this long. */
export const WHEEL_QUIET = 200;

export interface GestureWatch {
  /** True while a pointer is pressed, or until `WHEEL_QUIET` has passed without a wheel event. */
  active(): boolean;
  /** Milliseconds since the last gesture ended: 0 during one, Infinity before the first. */
  sinceEnd(): number;
  /**
   * Milliseconds since the last gesture input: 0 while a pointer is pressed,
   * else since the last wheel event or release; Infinity before the first.
   * A run of wheel steps with short pauses between them is one gesture to
   * `active`, yet its pauses show here.
   */
  sinceInput(): number;
  /** Calls `listener` once, when the gesture in progress ends; answers the function that cancels it. */
  whenEnded(listener: () => void): () => void;
  /** Stops listening to the window. */
  dispose(): void;
}

export function watchGestures(target: Window = window): GestureWatch {
  const pressed = new Set<number>();
  let wheeling = false;
  let wheelTimer: ReturnType<typeof setTimeout> | undefined;
  const listeners = new Set<() => void>();

  let endedAt = -Infinity;
  let inputAt = -Infinity;
  const active = () => pressed.size > 0 || wheeling;
  const settle = () => {
    if (active()) return;
    endedAt = Date.now();
    const waiting = [...listeners];
    listeners.clear();
    for (const listener of waiting) listener();
  };
  const onDown = (event: PointerEvent) => pressed.add(event.pointerId);
  const onUp = (event: PointerEvent) => {
    if (!pressed.delete(event.pointerId)) return;
    inputAt = Date.now();
    settle();
  };
  // A press whose release the window never sees (focus moved elsewhere) must not hold work back for ever.
  const onBlur = () => {
    if (pressed.size > 0) inputAt = Date.now();
    pressed.clear();
    settle();
  };
  const onWheel = () => {
    wheeling = true;
    inputAt = Date.now();
    clearTimeout(wheelTimer);
    wheelTimer = setTimeout(() => {
      wheeling = false;
      settle();
    }, WHEEL_QUIET);
  };

  const options = { capture: true, passive: true } as const;
  target.addEventListener('pointerdown', onDown, options);
  target.addEventListener('pointerup', onUp, options);
  target.addEventListener('pointercancel', onUp, options);
  target.addEventListener('wheel', onWheel, options);
  target.addEventListener('blur', onBlur);

  return {
    active,
    sinceEnd: () => (active() ? 0 : Date.now() - endedAt),
    sinceInput: () => (pressed.size > 0 ? 0 : Date.now() - inputAt),
    whenEnded(listener) {
      if (!active()) {
        listener();
        return () => {};
      }
      const once = () => listener();
      listeners.add(once);
      return () => listeners.delete(once);
    },
    dispose() {
      clearTimeout(wheelTimer);
      listeners.clear();
      target.removeEventListener('pointerdown', onDown, options);
      target.removeEventListener('pointerup', onUp, options);
      target.removeEventListener('pointercancel', onUp, options);
      target.removeEventListener('wheel', onWheel, options);
      target.removeEventListener('blur', onBlur);
    },
  };
}
