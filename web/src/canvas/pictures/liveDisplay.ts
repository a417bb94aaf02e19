// A live picture's display: the drawing frame that loaded and drew a web
// picture the page may not read, kept as it is and moved (never loaded again)
// into the card that shows it. Chromium keeps every sandboxed frame of a page
// in one renderer process, the drawing frame's and the displays' alike, and
// ends that process only once no frame is left in it: when the drawer has to
// end a drawing frame (a picture ran away), its displays are lost with it, and
// their cards have the picture drawn again.
import type { LiveView } from './types';

type Mover = { moveBefore?: (node: Node, child: Node | null) => void };

/** Whether this browser moves an element within the page without loading a frame in it again. */
export const canMoveFrames = () => typeof (Element.prototype as unknown as Mover).moveBefore === 'function';

export const HIDDEN_FRAME_STYLE = 'position:fixed;left:-10000px;top:0;width:0;height:0;border:0;visibility:hidden;pointer-events:none';

/** A display as its drawer holds it. */
export interface KeptDisplay extends LiveView {
  /** The frame's process has to go: the frame ends and its card is told. */
  lose(): void;
}

export class LiveDisplay implements KeptDisplay {
  private readonly listeners = new Set<() => void>();
  private ended = false;

  /** `element` is a drawing frame told to show its picture; `park` is where it waits out of sight. */
  constructor(
    private readonly element: HTMLIFrameElement,
    private readonly park: HTMLElement,
    private readonly onEnd: (display: KeptDisplay) => void,
  ) {}

  attach(holder: HTMLElement | null): boolean {
    if (this.ended) return false;
    const into = holder ?? this.park;
    if (this.element.parentNode !== into) {
      // Moved, not removed and inserted: that would load the frame again.
      const move = (into as unknown as Mover).moveBefore;
      if (typeof move !== 'function' || !into.isConnected || !this.element.isConnected) {
        this.lose();
        return false;
      }
      move.call(into, this.element, null);
    }
    this.element.className = holder ? 'live-picture-frame' : '';
    this.element.style.cssText = holder ? '' : HIDDEN_FRAME_STYLE;
    return true;
  }

  onLost(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  lose(): void {
    if (this.ended) return;
    const listeners = [...this.listeners];
    this.release();
    for (const listener of listeners) listener();
  }

  release(): void {
    if (this.ended) return;
    this.ended = true;
    this.listeners.clear();
    this.element.remove();
    this.onEnd(this);
  }
}
