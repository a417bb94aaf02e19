// Which picture bytes may be handed to the web engine to decode.
import { BITMAP_TYPES, markupText, mediaType } from './pictureText';
import { svgTooCostly } from './svgCost';

/**
 * Whether picture bytes of the given media type must not reach the engine:
 * markup (see `markupText`) that asks for too much work (see svgCost).
 * Bitmaps are answered without reading them.
 */
export function pictureRefused(bytes: Uint8Array, type: string): boolean {
  const text = markupText(bytes, type);
  return text !== undefined && svgTooCostly(text);
}

/**
 * `pictureRefused` for a blob, typed as the engine will see it; a bitmap is
 * answered without reading it.
 */
export async function pictureBlobRefused(blob: Blob): Promise<boolean> {
  if (BITMAP_TYPES.has(mediaType(blob.type))) return false;
  return pictureRefused(new Uint8Array(await blob.arrayBuffer()), blob.type);
}

