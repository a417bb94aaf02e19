// What the page may show of picture bytes: a bitmap whose header bounds what it
// decodes to is handed to the engine as it is; everything else is drawn by a
// drawer and shown as the bounded PNG it answers.
import { shownDirectly } from '../../model/bitmapHeaders';
import { isLive, PictureDrawError, type Drawer, type DrawRequest, type PictureSource } from './types';

/** Bytes the engine may decode itself, or a source only a drawer may read. */
export type PictureMaterial = { direct: Blob } | { draw: PictureSource };

export function materialOf(bytes: Uint8Array, type: string): PictureMaterial {
  return shownDirectly(bytes, type) ? { direct: new Blob([bytes as BlobPart], { type }) } : { draw: { bytes, type } };
}

/** Bitmap pixels a card wants per CSS pixel: at least the export's 2, more when zoomed in, in steps of √2 so small zooms draw nothing again. */
export function wantedScale(screenScale: number): number {
  const needed = Math.max(2, Number.isFinite(screenScale) ? screenScale : 0);
  return 2 ** (Math.ceil(Math.log2(needed) * 2 - 1e-9) / 2);
}

/** A PNG's pixel width, from its header. */
async function pngWidth(png: Blob): Promise<number> {
  const head = new DataView(await png.slice(0, 24).arrayBuffer());
  return head.byteLength >= 24 ? head.getUint32(16) : 0;
}

export interface DrawnImage {
  url: string;
  /** Bitmap pixels per CSS pixel of the picture's own size, so the image lays out at that size. */
  density: number;
  scale: number;
}

/** Draws and answers an object URL of the PNG (the caller releases it), laid out at the picture's own size. */
export async function drawnImage(drawer: Drawer, request: DrawRequest, signal?: AbortSignal): Promise<DrawnImage> {
  const drawn = await drawer(request, signal);
  if (isLive(drawn)) throw new PictureDrawError('failed', 'a live picture has no bitmap');
  const width = await pngWidth(drawn.png);
  if (!(width > 0)) throw new Error('malformed picture');
  signal?.throwIfAborted();
  return { url: URL.createObjectURL(drawn.png), density: width / drawn.width, scale: request.scale };
}

/** The `srcset` that lays a drawn image out at the picture's own size. */
export const srcSetOf = (image: DrawnImage) => `${image.url} ${image.density}x`;
