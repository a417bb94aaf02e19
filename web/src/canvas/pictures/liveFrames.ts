// Chromium puts every sandboxed frame of a page in one renderer process: the
// drawing frame's and the live pictures' alike. A drawing frame ended because
// its picture ran away takes that process down only once no frame is left in
// it, and a frame made while it lives joins it and waits behind the runaway.
// So the live pictures' frames leave the page while the drawing frame goes and
// come back at once, which loads them afresh in a new process.

const frames = new Set<HTMLIFrameElement>();

/** Counts a live picture's frame in; the returned function counts it out. */
export function holdLiveFrame(frame: HTMLIFrameElement): () => void {
  frames.add(frame);
  return () => frames.delete(frame);
}

/** Runs `end` (which removes the drawing frame) with every live picture's frame out of the page. */
export function withoutLiveFrames(end: () => void): void {
  const placed = [...frames]
    .filter((frame) => frame.isConnected && frame.parentNode)
    .map((frame) => ({ frame, parent: frame.parentNode!, next: frame.nextSibling }));
  for (const { frame } of placed) frame.remove();
  try {
    end();
  } finally {
    for (const { frame, parent, next } of placed) {
      if (frames.has(frame) && parent.isConnected) parent.insertBefore(frame, next && next.parentNode === parent ? next : null);
    }
  }
}
