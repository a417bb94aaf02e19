// What the page may show of picture bytes: a bitmap whose header bounds what it
// decodes to is handed to the engine as it is; everything else is drawn by a
// drawer and shown as the bounded PNG it answers.
import { directPixels } from '../../model/bitmapHeaders';
import { shownUrl } from './shownUrls';
import type { DrawnPicture, PictureSource } from './types';

/** A bitmap the engine may decode itself, and what it decodes to. */
export interface DirectBitmap {
  bytes: Uint8Array;
  type: string;
  pixels: number;
  /** An address that already holds the bytes (an embedded picture's data URL). */
  url?: string;
  /** What is drawn instead when the page's budget refuses it: a local file the host reads again; its bytes otherwise. */
  drawn?: PictureSource;
}

/** Bytes the engine may decode itself, or a source only a drawer may read. */
export type PictureMaterial = { direct: DirectBitmap } | { draw: PictureSource };

export function materialOf(bytes: Uint8Array, type: string, url?: string): PictureMaterial {
  const pixels = directPixels(bytes, type);
  return pixels === undefined ? { draw: { bytes, type } } : { direct: { bytes, type, pixels, url } };
}

const directBlobs = new WeakMap<Uint8Array, Blob>();

/** The bitmap's bytes as one Blob, whichever cards show it: a copy per card would cost as much again each. */
export function directBlob(direct: DirectBitmap): Blob {
  let blob = directBlobs.get(direct.bytes);
  if (!blob) {
    blob = new Blob([direct.bytes as BlobPart], { type: direct.type });
    directBlobs.set(direct.bytes, blob);
  }
  return blob;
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

/** A drawing as an image under an object URL of its own (the caller releases it with releaseShownUrl), laid out at the picture's own size. */
export async function drawnImageOf(drawn: DrawnPicture, scale: number): Promise<DrawnImage> {
  const width = await pngWidth(drawn.png);
  if (!(width > 0)) throw new Error('malformed picture');
  return { url: shownUrl(drawn.png), density: width / drawn.width, scale };
}

/** The `srcset` that lays a drawn image out at the picture's own size. */
export const srcSetOf = (image: Pick<DrawnImage, 'url' | 'density'>) => `${image.url} ${image.density}x`;
