// Pictures are decoded and drawn where the editor can end the work (a child
// process on the desktop, a sandboxed frame in a browser); the page only ever
// gets back a bitmap of bounded size, or, in a browser, a web picture it may
// not read, shown live by the frame that drew it within the limits.

/** The room a picture may take on its card, in CSS pixels. */
export interface PictureBox {
  width: number;
  height: number;
}

/** What a page's own drawer may draw: bytes the page holds, or a web address (fetched by the host on the desktop, loaded by the frame in a browser). */
export type PageSource = { bytes: Uint8Array; type: string } | { url: string };

/** What to draw: a page's source, or on the desktop a local file the host reads and draws (its bytes never reach the page). */
export type PictureSource = PageSource | { path: string; projectPath?: string };

/**
 * How much work a drawing may do: a first try gets a short budget while other
 * pictures wait, so pictures that run away cannot hold up the rest; a picture
 * that ran past it is tried again with the full budget once no first try waits.
 */
export type DrawBudget = 'first' | 'full';

export interface DrawRequest {
  source: PictureSource;
  box: PictureBox;
  /** Bitmap pixels wanted per CSS pixel of the shown picture. */
  scale: number;
  /** The full budget unless told. */
  budget?: DrawBudget;
  /** Lower numbers are drawn first, 0 to 9 (see DRAW_PRIORITY): the export's pictures while it waits, then cards in view, then the rest. */
  priority?: number;
}

export interface DrawnPicture {
  /** A PNG of at most the shared table's size. */
  png: Blob;
  /** The picture's own size in CSS pixels, as the page would lay it out. */
  width: number;
  height: number;
}

/**
 * Where a live picture shows: the drawing frame that loaded and drew it, kept
 * as it is and moved into the card that shows it, so what shows is what was
 * drawn within the limits, never a second load of the address.
 */
export interface LiveView {
  /** Moves the frame into `holder`, or out of sight for null; false once the frame is gone. */
  attach(holder: HTMLElement | null): boolean;
  /** Calls `listener` once if the frame is lost before it is released (the picture must be drawn again to show). */
  onLost(listener: () => void): () => void;
  /** Ends the frame. */
  release(): void;
}

/**
 * A web picture the drawer decoded and drew within the limits but could not
 * hand back as pixels (its server keeps its bytes from other sites): it is
 * shown as it is, in the sandboxed frame that drew it.
 */
export interface LivePicture {
  live: LiveView;
  /** The picture's own size in CSS pixels. */
  width: number;
  height: number;
}

export type DrawResult = DrawnPicture | LivePicture;

export const isLive = (result: DrawResult): result is LivePicture => 'live' in result;

/**
 * Why a drawing did not give a picture:
 * - failed: the picture cannot be drawn (or ran past the full budget); final for this room;
 * - over-budget: a first try ran past its short budget; try again with the full budget;
 * - backstop: ended by the wall clock alone (a busy machine); try again once, later;
 * - cancelled: called off by the page.
 */
export type DrawFailure = 'failed' | 'over-budget' | 'backstop' | 'cancelled';

export class PictureDrawError extends Error {
  constructor(
    readonly reason: DrawFailure,
    message: string = reason,
  ) {
    super(message);
    this.name = 'PictureDrawError';
  }
}

/**
 * Draws one picture; rejects (a PictureDrawError where the reason is known)
 * when it fails, runs past a limit, or the signal aborts. `atOnce`: drawings
 * it takes at once, when it queues more than it runs.
 */
export type Drawer = ((request: DrawRequest, signal?: AbortSignal) => Promise<DrawResult>) & { readonly atOnce?: number };
