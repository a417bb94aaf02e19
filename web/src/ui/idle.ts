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
