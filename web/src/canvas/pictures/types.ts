// Pictures are decoded and drawn where the editor can end the work (a child
// process on the desktop, a sandboxed frame in a browser); the page only ever
// gets back a bitmap of bounded size.

/** The room a picture may take on its card, in CSS pixels. */
export interface PictureBox {
  width: number;
  height: number;
}

/** What to draw: bytes the page holds, or (desktop only) a web address the host fetches. */
export type PictureSource = { bytes: Uint8Array; type: string } | { url: string };

export interface DrawRequest {
  source: PictureSource;
  box: PictureBox;
  /** Bitmap pixels wanted per CSS pixel of the shown picture. */
  scale: number;
}

export interface DrawnPicture {
  /** A PNG of at most the shared table's size. */
  png: Blob;
  /** The picture's own size in CSS pixels, as the page would lay it out. */
  width: number;
  height: number;
}

/** Draws one picture; rejects when it fails, runs past a limit, or the signal aborts. */
export type Drawer = (request: DrawRequest, signal?: AbortSignal) => Promise<DrawnPicture>;
