// Picture bytes as the engine reads them: which are markup, and as what text.
import { IMAGE_MIME_TYPES } from './links';

const SVG_TYPE: string = IMAGE_MIME_TYPES.svg;
/** Types the engine decodes as bitmaps, never as markup. */
export const BITMAP_TYPES: ReadonlySet<string> = new Set(Object.values(IMAGE_MIME_TYPES).filter((type) => type !== SVG_TYPE));

export const mediaType = (type: string) => type.split(';')[0].trim().toLowerCase();

const ENCODING = /^<\?xml[^>]*?\sencoding\s*=\s*["']([A-Za-z0-9._:-]+)["']/;

function decoder(label: string): TextDecoder {
  try {
    return new TextDecoder(label);
  } catch {
    return new TextDecoder();
  }
}

/**
 * XML bytes as text, decoded as the engine decodes them: by their byte order
 * mark, else by the encoding their XML declaration names, else as UTF-16 when
 * they start with "<?" in it, else as UTF-8.
 */
export function xmlText(bytes: Uint8Array): string {
  const [first, second, third, fourth] = bytes;
  if (first === 0xfe && second === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  if (first === 0xff && second === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  if (first === 0xef && second === 0xbb && bytes[2] === 0xbf) return new TextDecoder().decode(bytes);
  const head = String.fromCharCode(...bytes.subarray(0, 256));
  const declared = ENCODING.exec(head)?.[1];
  if (declared !== undefined) {
    const named = decoder(declared);
    // A declaration read as single bytes cannot mean UTF-16.
    return (named.encoding.startsWith('utf-16') ? new TextDecoder() : named).decode(bytes);
  }
  if (first === 0x3c && second === 0 && third === 0x3f && fourth === 0) return new TextDecoder('utf-16le').decode(bytes);
  if (first === 0 && second === 0x3c && third === 0 && fourth === 0x3f) return new TextDecoder('utf-16be').decode(bytes);
  return new TextDecoder().decode(bytes);
}

/** Whether the bytes start, after a byte order mark and space, with "<" in UTF-8 or UTF-16. */
function startsLikeMarkup(bytes: Uint8Array): boolean {
  let index = 0;
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) index = 3;
  else if ((bytes[0] === 0xfe && bytes[1] === 0xff) || (bytes[0] === 0xff && bytes[1] === 0xfe)) return true;
  while (index < bytes.length && (bytes[index] === 0x20 || bytes[index] === 0x09 || bytes[index] === 0x0a || bytes[index] === 0x0d)) index += 1;
  return bytes[index] === 0x3c || (bytes[index] === 0 && bytes[index + 1] === 0x3c);
}

/**
 * The text of picture bytes of the given media type that the engine parses as
 * markup: an SVG, or markup of a type that is not a known bitmap type.
 * Undefined for a bitmap, which is answered without reading it.
 */
export function markupText(bytes: Uint8Array, type: string): string | undefined {
  const media = mediaType(type);
  if (media !== SVG_TYPE && (BITMAP_TYPES.has(media) || !startsLikeMarkup(bytes))) return undefined;
  return xmlText(bytes);
}
