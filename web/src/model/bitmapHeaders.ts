// How much memory a bitmap decodes to, and whether decoding it is cheap, read
// from its headers and the structure around them: the web engine decodes a
// picture in the editor's own process, so only bitmaps whose decoded size is
// known and bounded, and whose decoding work that size bounds, are handed to it.
import limits from '../../../config/pictures.json';
import signatureTable from '../../../config/picture_signatures.json';
import { avifPixels } from './avifHeaders';
import { be, fileBrands, int32le, le, matches, type Decoded } from './bitmapBytes';
import { IMAGE_MIME_TYPES } from './links';

/** A media type without its parameters, lower case. */
const mediaType = (type: string) => type.split(';')[0].trim().toLowerCase();

export type BitmapFormat = 'png' | 'gif' | 'jpeg' | 'webp' | 'bmp' | 'ico' | 'avif';

type Size = readonly [width: number, height: number];

const PNG = '\x89PNG\r\n\x1a\n';

const area = (size: Size | undefined) => (size ? size[0] * size[1] : undefined);

interface SignaturePart {
  at: number;
  bytes: number[];
}

interface FormatSignature {
  format: BitmapFormat;
  signatures: SignaturePart[][];
  brands: string[];
}

const READABLE = new Set<string>(['png', 'gif', 'jpeg', 'webp', 'bmp', 'ico', 'avif']);

/** The shared signature table, checked once: a format this reader has no reader for is a mistake in the table. */
type TableEntry = { format: string; signatures?: Array<Array<{ at: number; hex: string }>>; brands?: string[] };
const SIGNATURES: FormatSignature[] = (signatureTable.formats as TableEntry[]).map((entry) => {
  if (!READABLE.has(entry.format)) throw new Error(`no reader for the bitmap format ${entry.format}`);
  const signatures = (entry.signatures ?? []).map((parts) =>
    parts.map(({ at, hex }) => ({ at, bytes: (hex.match(/../g) ?? []).map((pair) => parseInt(pair, 16)) })),
  );
  return { format: entry.format as BitmapFormat, signatures, brands: entry.brands ?? [] };
});

const holds = (bytes: Uint8Array, { at, bytes: expected }: SignaturePart) =>
  at + expected.length <= bytes.length && expected.every((value, index) => bytes[at + index] === value);

/** The bitmap format by the file's signature, as engines sniff it whatever the declared type. */
export function bitmapFormat(bytes: Uint8Array): BitmapFormat | undefined {
  const brands = fileBrands(bytes);
  for (const { format, signatures, brands: wanted } of SIGNATURES) {
    if (signatures.some((parts) => parts.every((part) => holds(bytes, part)))) return format;
    if (brands && wanted.some((brand) => brands.includes(brand))) return format;
  }
  return undefined;
}

/** Width and height from a PNG's IHDR, which must be its first chunk. */
function pngSize(bytes: Uint8Array, at: number): Size | undefined {
  if (!matches(bytes, at, PNG) || be(bytes, at + 8, 4) !== 13 || !matches(bytes, at + 12, 'IHDR')) return undefined;
  const width = be(bytes, at + 16, 4);
  const height = be(bytes, at + 20, 4);
  if (!width || !height || width >= 2 ** 31 || height >= 2 ** 31) return undefined;
  return [width, height];
}

const still = (pixels: number | undefined, bounded = true): Decoded | undefined =>
  pixels === undefined ? undefined : { frame: pixels, frames: 1, bounded };

/** A chunk type as the big-endian number its four letters make. */
const chunkType = (name: string) => [...name].reduce((value, letter) => value * 256 + letter.charCodeAt(0), 0);
const [IEND, IDAT, FCTL, ACTL] = ['IEND', 'IDAT', 'fcTL', 'acTL'].map(chunkType);

function pngPixels(bytes: Uint8Array): Decoded | undefined {
  const size = pngSize(bytes, 0);
  if (!size) return undefined;
  // Animation control only counts before the image data starts; then every
  // frame control in the file is a frame, whatever the control claims.
  let claimed = 0;
  let controls = 0;
  let animated = false;
  let imageData = false;
  // A file of millions of tiny chunks is walked in a loop this short, reading through a view.
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 33; at + 8 <= bytes.length; ) {
    const length = view.getUint32(at);
    if (length >= 2 ** 31) return undefined;
    const type = view.getUint32(at + 4);
    if (type === IEND) break; // decoders read nothing after it
    if (type === IDAT) imageData = true;
    else if (type === FCTL) controls += 1;
    else if (type === ACTL && !imageData) {
      const count = be(bytes, at + 8, 4);
      if (!count) return undefined;
      animated = true;
      claimed = Math.max(claimed, count);
    }
    at += 12 + length;
  }
  return { frame: area(size)!, frames: animated ? Math.max(claimed, controls, 1) : 1, bounded: true };
}

const gifColourTable = (flags: number) => (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);

/** Where a run of GIF data sub-blocks starting at `at` ends (past the end when cut short). */
function gifSubBlocksEnd(bytes: Uint8Array, at: number): number {
  while (at < bytes.length) {
    const size = bytes[at];
    at += 1 + size;
    if (size === 0) return at;
  }
  return at;
}

function gifPixels(bytes: Uint8Array): Decoded | undefined {
  if (bytes.length < 13) return undefined;
  let width = le(bytes, 6, 2)!;
  let height = le(bytes, 8, 2)!;
  let frames = 0;
  let at = 13 + gifColourTable(bytes[10]);
  // Engines draw what a cut-short file holds, so frames found so far count.
  while (at < bytes.length) {
    if (bytes[at] === 0x21) {
      at = gifSubBlocksEnd(bytes, at + 2);
    } else if (bytes[at] === 0x2c) {
      if (at + 10 > bytes.length) break;
      frames += 1;
      // A frame reaching past the logical screen enlarges what is decoded.
      width = Math.max(width, le(bytes, at + 1, 2)! + le(bytes, at + 5, 2)!);
      height = Math.max(height, le(bytes, at + 3, 2)! + le(bytes, at + 7, 2)!);
      at = gifSubBlocksEnd(bytes, at + 10 + gifColourTable(bytes[at + 9]) + 1);
    } else {
      break; // the trailer, or stray bytes that end the image as the trailer would
    }
  }
  return width && height ? { frame: width * height, frames: Math.max(frames, 1), bounded: true } : undefined;
}

const isFrameStart = (marker: number) =>
  marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
/** Tables, restart interval, application data and comments: segments decoders read and skip at a cost of their bytes. */
const isTableOrData = (marker: number) =>
  marker === 0xc4 || marker === 0xcc || marker === 0xdb || marker === 0xdd || marker === 0xfe || (marker >= 0xe0 && marker <= 0xef);
const isRestart = (marker: number) => marker >= 0xd0 && marker <= 0xd7;

/** Bytes looked at one by one after a 0xff in entropy-coded data, before searching for the next again. */
const NEAR_BYTES = 64;

/** Where the marker after entropy-coded data starting at `at` begins (its first 0xff), or the end. */
function entropyEnd(bytes: Uint8Array, at: number): number {
  // indexOf skips ordinary data fast, but data dense with stuffed zeros or
  // restart markers would cost a call each, so the bytes near each hit are
  // looked at in a plain loop.
  for (let index = at; index < bytes.length; ) {
    index = bytes.indexOf(0xff, index);
    if (index < 0) break;
    for (const near = Math.min(index + NEAR_BYTES, bytes.length); index < near; index += 1) {
      if (bytes[index] !== 0xff) continue;
      let code = index + 1;
      while (bytes[code] === 0xff) code += 1; // fill bytes before a marker
      if (code >= bytes.length) return bytes.length;
      // A stuffed zero or a restart marker belongs to the data.
      if (bytes[code] !== 0 && !isRestart(bytes[code])) return index;
      index = code;
    }
  }
  return bytes.length;
}

/**
 * The frame's pixels, and whether the decoder's work is bounded by them: a
 * progressive decoder passes over the frame's blocks once a scan, so a small
 * file of many tiny scans costs as much as that many pictures. Every segment
 * and scan up to the end of the image is walked.
 */
function jpegPixels(bytes: Uint8Array): Decoded | undefined {
  let frame: number | undefined;
  let scans = 0;
  let bounded = true;
  let at = 2;
  while (at < bytes.length && bounded) {
    if (bytes[at] !== 0xff) {
      // Before the frame, anything but a marker is a file decoders may read otherwise.
      if (frame === undefined) return undefined;
      at = entropyEnd(bytes, at); // decoders skip stray bytes to the next marker
      continue;
    }
    while (bytes[at] === 0xff) at += 1;
    if (at >= bytes.length) break;
    const marker = bytes[at];
    at += 1;
    if (marker === 0xd9) break; // the end of the image: what follows is not decoded
    if (isRestart(marker) || marker === 0xd8 || marker === 0x01) continue; // standalone markers
    const length = be(bytes, at, 2);
    if (frame === undefined) {
      // The scan, or a marker decoders do not know, before any frame header.
      if (marker < 0xc0 || marker === 0xda || length === undefined || length < 2) return undefined;
      if (isFrameStart(marker)) {
        if (length < 8) return undefined;
        const height = be(bytes, at + 3, 2);
        const width = be(bytes, at + 5, 2);
        if (!height || !width) return undefined;
        frame = height * width;
      }
      at += length;
    } else if (length === undefined) {
      break; // cut short: decoders draw what came before
    } else if (marker === 0xda) {
      scans += 1;
      bounded = scans <= limits.directJpegScans;
      at = entropyEnd(bytes, at + length);
    } else if (isTableOrData(marker) && length >= 2) {
      at += length;
    } else {
      bounded = false; // a second frame, or a marker this reader does not follow
    }
  }
  return frame === undefined ? undefined : { frame, frames: 1, bounded };
}

function webpPixels(file: Uint8Array): Decoded | undefined {
  // Bytes after the RIFF payload are not part of the picture.
  const bytes = file.subarray(0, 8 + le(file, 4, 4)!);
  const kind = String.fromCharCode(...bytes.subarray(12, 16));
  const data = 20;
  if (kind === 'VP8 ') {
    const tag = le(bytes, data, 3);
    if (tag === undefined || tag & 1 || !matches(bytes, data + 3, '\x9d\x01\x2a')) return undefined;
    return still(area([(le(bytes, data + 6, 2) ?? 0) & 0x3fff, (le(bytes, data + 8, 2) ?? 0) & 0x3fff]) || undefined);
  }
  if (kind === 'VP8L') {
    const bits = le(bytes, data + 1, 4);
    if (bytes[data] !== 0x2f || bits === undefined || bits >= 2 ** 29) return undefined;
    return still(area([(bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1]));
  }
  if (kind !== 'VP8X') return undefined;
  const width = le(bytes, data + 4, 3);
  const height = le(bytes, data + 7, 3);
  if (width === undefined || height === undefined || (le(bytes, 16, 4) ?? 0) < 10) return undefined;
  let frames = 1;
  if (bytes[data] & 0x02) {
    let animationFrames = 0;
    for (let at = 12; at + 8 <= bytes.length; ) {
      const size = le(bytes, at + 4, 4)!;
      if (matches(bytes, at, 'ANMF')) animationFrames += 1;
      at += 8 + size + (size & 1);
    }
    frames = Math.max(animationFrames, 1);
  }
  return { frame: (width + 1) * (height + 1), frames, bounded: true };
}

/** Width and height from a DIB header at `at`; icons store twice the height (image and mask). */
function dibSize(bytes: Uint8Array, at: number, inIcon: boolean): Size | undefined {
  const headerSize = le(bytes, at, 4);
  const core = headerSize === 12;
  if (headerSize === undefined || (!core && headerSize < 16)) return undefined;
  const width = core ? le(bytes, at + 4, 2) : int32le(bytes, at + 4);
  const stored = core ? le(bytes, at + 6, 2) : int32le(bytes, at + 8);
  if (width === undefined || stored === undefined || width <= 0) return undefined;
  const height = inIcon ? Math.floor(Math.abs(stored) / 2) : Math.abs(stored);
  return height ? [width, height] : undefined;
}

/** Windows' DIB headers, whose compression 4 and 5 mean a JPEG or PNG held inside. */
const WINDOWS_DIB_HEADERS = new Set([40, 52, 56, 108, 124]);

/** A DIB's pixels; one that holds a JPEG or PNG, which this reader does not walk, is not bounded by them. */
function dibPixels(bytes: Uint8Array, at: number, inIcon: boolean): Decoded | undefined {
  const compression = WINDOWS_DIB_HEADERS.has(le(bytes, at, 4)!) ? le(bytes, at + 16, 4) : 0;
  return still(area(dibSize(bytes, at, inIcon)), compression !== 4 && compression !== 5);
}

/** Engines read every entry of an icon as a frame of its own, an animated PNG entry as its frames. */
function icoPixels(bytes: Uint8Array): Decoded | undefined {
  const count = le(bytes, 4, 2);
  if (!count) return undefined;
  let largest = 0;
  let frames = 0;
  let bounded = true;
  for (let index = 0; index < count; index += 1) {
    const entry = 6 + 16 * index;
    const offset = le(bytes, entry + 12, 4);
    if (offset === undefined) return undefined;
    const declared = (bytes[entry] || 256) * (bytes[entry + 1] || 256);
    const image = matches(bytes, offset, PNG) ? pngPixels(bytes.subarray(offset)) : dibPixels(bytes, offset, true);
    if (image === undefined) return undefined;
    largest = Math.max(largest, declared, image.frame);
    frames += image.frames;
    bounded &&= image.bounded;
  }
  return { frame: largest, frames, bounded };
}

const READERS: Record<BitmapFormat, (bytes: Uint8Array) => Decoded | undefined> = {
  png: pngPixels,
  gif: gifPixels,
  jpeg: jpegPixels,
  webp: webpPixels,
  bmp: (bytes) => dibPixels(bytes, 14, false),
  ico: icoPixels,
  avif: avifPixels,
};

function decoded(bytes: Uint8Array): Decoded | undefined {
  const format = bitmapFormat(bytes);
  return format && READERS[format](bytes);
}

/**
 * Width x height x frames as engines decode the bitmap, from its header;
 * undefined when the format is unknown, the header is cut short, malformed or
 * contradictory, or the engine's work is not bounded by that size (see
 * Decoded), that is whenever decoding is not known to be cheap.
 */
export function decodedPixels(bytes: Uint8Array): number | undefined {
  const size = decoded(bytes);
  return size?.bounded ? size.frame * size.frames : undefined;
}

/**
 * The pixels of the one frame an engine decodes to draw the bitmap as a still
 * (an animation's whole canvas), from its header, however costly the rest;
 * undefined when the format is unknown or the header is cut short, malformed
 * or contradictory.
 */
export function framePixels(bytes: Uint8Array): number | undefined {
  return decoded(bytes)?.frame;
}

/** What the bytes decode to when the web engine may decode them itself (a bitmap of known size whose decoding is cheap); undefined otherwise. */
export function directPixels(bytes: Uint8Array, declaredType: string): number | undefined {
  if (mediaType(declaredType) === IMAGE_MIME_TYPES.svg) return undefined;
  const pixels = decodedPixels(bytes);
  return pixels !== undefined && pixels <= limits.directBitmapPixels ? pixels : undefined;
}

/** Whether the web engine may decode these bytes itself: a bitmap of known size whose decoding is cheap. */
export const shownDirectly = (bytes: Uint8Array, declaredType: string): boolean => directPixels(bytes, declaredType) !== undefined;
