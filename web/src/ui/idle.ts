// Work for a moment when the page has nothing else to do.

/**
 * Runs `task` once the page is idle, at most `within` ms later, so work that
 * takes a while falls between frames where it can; where idle callbacks are
 * missing it runs after `within` ms. Answers the function that cancels it.
 */
export function whenIdle(task: () => void, within: number): () => void {
  // No time left to wait for idle time (an idle callback without a positive time-out may wait for ever).
  if (within < 1) {
    task();
    return () => {};
  }
  if (typeof requestIdleCallback !== 'function') {
    const timer = setTimeout(task, within);
    return () => clearTimeout(timer);
  }
  const handle = requestIdleCallback(task, { timeout: within });
  return () => cancelIdleCallback(handle);
}

/** Where idle callbacks are missing, the time one slice of `inIdleSlices` may take. */
const SLICE_WITHOUT_IDLE = 8;

/**
 * Runs `work` in idle time, a slice at a time, until it answers that it is
 * done: it is given a function that says whether the slice has time left.
 * With `within`, a slice that found no idle time for that long runs anyway,
 * for as long as a slice where idle callbacks are missing, so the work ends
 * on a page that is never idle. Where idle callbacks are missing each slice
 * is a short task of its own. Answers the function that cancels the rest.
 */
export function inIdleSlices(work: (more: () => boolean) => boolean, within?: number): () => void {
  let cancel = () => {};
  const slice = (more: () => boolean) => {
    if (!work(more)) next();
  };
  const shortSlice = () => {
    const end = performance.now() + SLICE_WITHOUT_IDLE;
    slice(() => performance.now() < end);
  };
  const next = () => {
    if (typeof requestIdleCallback !== 'function') {
      const timer = setTimeout(shortSlice, 0);
      cancel = () => clearTimeout(timer);
      return;
    }
    const handle = requestIdleCallback(
      (deadline) => (deadline.didTimeout ? shortSlice() : slice(() => deadline.timeRemaining() > 0)),
      within === undefined ? undefined : { timeout: within },
    );
    cancel = () => cancelIdleCallback(handle);
  };
  next();
  return () => cancel();
}
