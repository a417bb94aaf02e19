// For tests: small pictures that cost a web engine far more than their size
// (seconds of work or gigabytes), and ordinary pictures of known colours.
import { createDeflate, deflateSync } from 'node:zlib';
import { base64Of, nestedUses, svgOf } from './svgSamples.testing';

/** A GIF whose logical screen is `width` x `height` holding one 1x1 frame: 43 bytes, and 1.6 GB once an engine allocates the screen. */
export function bigScreenGif(width = 20_000, height = 20_000): Uint8Array {
  const word = (value: number) => [value & 0xff, value >> 8];
  return new Uint8Array([
    ...'GIF89a'.split('').map((letter) => letter.charCodeAt(0)),
    ...word(width), ...word(height), 0x80, 0, 0, // a global table of 2 colours
    0, 0, 0, 255, 255, 255,
    0x21, 0xf9, 4, 0, 0, 0, 0, 0, // graphic control: no delay, no transparency
    0x2c, ...word(0), ...word(0), ...word(1), ...word(1), 0, // one 1x1 frame at the corner
    2, 2, 0x44, 0x01, 0, // its LZW data: clear, colour 0, end
    0x3b,
  ]);
}

/** One JPEG marker segment: the marker, its length and data. */
export function jpegSegment(marker: number, ...data: Array<ArrayLike<number>>): Uint8Array {
  const body = data.flatMap((part) => Array.from(part));
  return new Uint8Array([0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body]);
}

/** Entropy-coded bytes of the given bits (a string of 0s and 1s), padded with 1s, each 0xff followed by its stuffed zero. */
function entropyCoded(bits: string): number[] {
  const padded = bits.padEnd(Math.ceil(bits.length / 8) * 8, '1');
  return Array.from({ length: padded.length / 8 }, (_, index) => parseInt(padded.slice(index * 8, index * 8 + 8), 2)).flatMap((byte) =>
    byte === 0xff ? [0xff, 0] : [byte],
  );
}

/**
 * A mid-grey progressive JPEG of `side` x `side` (a multiple of 8) that holds
 * `scans` scans after its first: each one codes every block's coefficients 1
 * to 63 as zero in a few end-of-band runs, about 16 bytes a scan, and a
 * decoder passes over every block for each. 2,048 pixels a side and 150,000
 * scans make 2.5 MB that froze WebKitGTK's page for 15 s and more.
 */
export function manyScanJpeg(side = 2048, scans = 150_000): Uint8Array {
  const blocks = (side / 8) ** 2;
  // DC: one code, '0', for a difference of 0. AC: end-of-band runs only, a run
  // of 2^r to 2^(r+1)-1 blocks coded as r+1 ones and a zero (just '0' for r = 14),
  // then r more bits.
  const dcTable = [0x00, 1, ...new Array(15).fill(0), 0x00];
  const acTable = [0x10, ...new Array(15).fill(1), 0, 0xe0, ...Array.from({ length: 14 }, (_, r) => r << 4)];
  let runs = '';
  for (let left = blocks; left > 0; ) {
    const run = Math.min(left, 2 ** 15 - 1);
    const r = Math.floor(Math.log2(run));
    runs += (r === 14 ? '0' : `${'1'.repeat(r + 1)}0`) + (r ? (run - 2 ** r).toString(2).padStart(r, '0') : '');
    left -= run;
  }
  const acScan = [...jpegSegment(0xda, [1, 1, 0x00, 1, 63, 0]), ...entropyCoded(runs)];
  const parts: Array<ArrayLike<number>> = [
    [0xff, 0xd8],
    jpegSegment(0xdb, [0], new Array(64).fill(1)),
    jpegSegment(0xc2, [8, side >> 8, side & 0xff, side >> 8, side & 0xff, 1, 1, 0x11, 0]),
    jpegSegment(0xc4, dcTable, acTable),
    jpegSegment(0xda, [1, 1, 0x00, 0, 0, 0]),
    entropyCoded('0'.repeat(blocks)),
  ];
  const head = parts.reduce((total, part) => total + part.length, 0);
  const bytes = new Uint8Array(head + scans * acScan.length + 2);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  for (let scan = 0; scan < scans; scan += 1, at += acScan.length) bytes.set(acScan, at);
  bytes.set([0xff, 0xd9], at);
  return bytes;
}

/** `<feTurbulence>` of a million octaves, the count hidden behind a foreign attribute of the same local name. */
export const FOREIGN_ATTRIBUTE_SVG = svgOf(
  '<filter id="f" xmlns:x="urn:x"><feTurbulence x:numOctaves="1" numOctaves="1000000"/></filter><rect width="200" height="200" filter="url(#f)"/>',
).replace('<svg ', '<svg xmlns:x="urn:x" ');

/** A `data:` URL whose scheme is written with a CSS escape, holding `inner`, as a square's mask. */
export function escapedDataUrl(inner: string): string {
  const url = `\\64 ata:image/svg+xml;base64,${base64Of(inner)}`;
  return svgOf(`<rect width="200" height="200" fill="#000" style="mask-image: url(${url}); -webkit-mask-image: url(${url})"/>`);
}

/** 100 circles of radii 50 to 149 stroked with dashes a thousandth of a unit long: 30 million dashes. */
export const TINY_DASHES_SVG = svgOf(
  Array.from({ length: 100 }, (_, index) => `<circle cx="100" cy="100" r="${50 + index}" fill="none" stroke="#000" stroke-dasharray="0.001"/>`).join(''),
);

/** A pattern tile 100,000 units on each side, its content blurred, filling the picture. */
export const HUGE_PATTERN_SVG = svgOf(
  '<defs><filter id="b"><feGaussianBlur stdDeviation="50"/></filter><pattern id="p" patternUnits="userSpaceOnUse" width="100000" height="100000">' +
    '<rect width="100000" height="100000" fill="#000" filter="url(#b)"/></pattern></defs><rect width="200" height="200" fill="url(#p)"/>',
);

/** HTML in a `<foreignObject>` whose generated content numbers itself with a counter style that writes a value as that many letters. */
export const COUNTED_CONTENT_SVG = svgOf(
  '<foreignObject width="200" height="200"><div xmlns="http://www.w3.org/1999/xhtml"><style>' +
    '@counter-style tally { system: additive; additive-symbols: 1 "x" } p { counter-reset: c 1000000000 } p::before { content: counter(c, tally) }' +
    '</style><p></p><p></p><p></p></div></foreignObject>',
);

/**
 * HTML in a `<foreignObject>` 3,000 elements deep, each numbering itself with
 * all its ancestors' counters: Chromium lays it out for minutes; WebKit's XML
 * reader refuses a document that deep.
 */
export function deepCounters(depth = 3000): string {
  const style = '<style>div { counter-reset: c; counter-increment: c } div::before { content: counters(c, ".") } div::after { content: counters(c, "-") }</style>';
  return svgOf(`<foreignObject width="200" height="200"><div xmlns="http://www.w3.org/1999/xhtml">${style}${'<div>'.repeat(depth)}${'</div>'.repeat(depth)}</div></foreignObject>`);
}

/**
 * One picture of each kind a web engine spends seconds or gigabytes on, each a
 * few kilobytes at most. Shown directly in WebKitGTK 2.50's page, each froze it:
 * the GIF for 16 s (2.4 GB), the turbulence, the <use> bomb (3.5 GB) and the
 * counter (2.4 GB) for minutes, the dashes for 11 s, the pattern for 5 s.
 */
export const hostilePictures = (): { name: string; type: 'image/gif' | 'image/svg+xml'; bytes: Uint8Array }[] => [
  { name: 'a GIF of a 20000x20000 screen with one 1x1 frame', type: 'image/gif', bytes: bigScreenGif() },
  ...(
    [
      ['turbulence of 10^6 octaves behind a foreign attribute', FOREIGN_ATTRIBUTE_SVG],
      ['a <use> bomb in an escaped data: URL as a mask', escapedDataUrl(nestedUses(18, 2))],
      ['dashes of 0.001 on 100 circles', TINY_DASHES_SVG],
      ['a blurred pattern tile 100,000 units wide', HUGE_PATTERN_SVG],
      ['a counter a billion letters long in generated content', COUNTED_CONTENT_SVG],
    ] as const
  ).map(([name, svg]) => ({ name, type: 'image/svg+xml' as const, bytes: new TextEncoder().encode(svg) })),
];

/** Ten levels of ten nested uses, each `variant` different bytes: Chromium spins on it. */
export function runawaySvg(variant: number): string {
  let defs = `<path id="a0" d="M0 0h10v${10 + variant}z"/>`;
  for (let level = 1; level <= 10; level++) defs += `<g id="a${level}">${`<use href="#a${level - 1}"/>`.repeat(10)}</g>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><defs>${defs}</defs><use href="#a10"/></svg>`;
}

/** The colour most of `ORDINARY_SVG` shows. */
export const ORDINARY_FILL = [0, 160, 80] as const;
/** `bigPng`'s colour unless told. */
export const PNG_FILL = [230, 120, 20] as const;

/** An ordinary drawing: a square of `ORDINARY_FILL` with a small outlined circle in a corner. */
export const ORDINARY_SVG = svgOf(
  '<rect width="200" height="200" fill="#00A050"/><circle cx="20" cy="20" r="10" fill="none" stroke="#000" stroke-width="2"/>',
);

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** One PNG chunk: length, type, data and its CRC. */
export function pngChunk(type: string, data: Uint8Array): Buffer {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const check = Buffer.alloc(4);
  check.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, check]);
}

/** An RGB PNG of one colour, 6000x4000 (24 megapixels) unless told: a few tens of kilobytes compressed. */
export function bigPng(width = 6000, height = 4000, rgb: readonly number[] = PNG_FILL): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, no interlace
  const row = Buffer.alloc(1 + width * 3); // filter byte 0, then the pixels
  for (let x = 0; x < width; x += 1) row.set(rgb, 1 + x * 3);
  const pixels = Buffer.alloc(row.length * height);
  for (let y = 0; y < height; y += 1) row.copy(pixels, y * row.length);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(pixels, { level: 9 })), pngChunk('IEND', new Uint8Array())]);
}

/**
 * A PNG of one colour far larger than it is: `width` x `height` RGB, or with
 * `oneBit` a one-bit palette of that colour alone. Rows are deflated as they
 * are made, so memory stays small however many pixels.
 */
export async function hugePng(width: number, height: number, rgb: readonly number[], oneBit = false): Promise<Buffer> {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  // One-bit palette or 8-bit RGB; no interlace.
  header.set(oneBit ? [1, 3, 0, 0, 0] : [8, 2, 0, 0, 0], 8);
  // Palette rows are all index 0. RGB rows use the Sub filter: the first pixel, then no change.
  const row = Buffer.alloc(1 + (oneBit ? Math.ceil(width / 8) : width * 3));
  if (!oneBit) row.set([1, ...rgb], 0);
  const rows = Buffer.concat(Array.from({ length: 64 }, () => row));
  const deflate = createDeflate({ level: 9 });
  const parts: Buffer[] = [];
  deflate.on('data', (part: Buffer) => parts.push(part));
  const done = new Promise((finished, failed) => deflate.once('end', finished).once('error', failed));
  for (let y = 0; y < height; y += 64) {
    const batch = height - y >= 64 ? rows : rows.subarray(0, (height - y) * row.length);
    if (!deflate.write(batch)) await new Promise((drained) => deflate.once('drain', drained));
  }
  deflate.end();
  await done;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    ...(oneBit ? [pngChunk('PLTE', new Uint8Array(rgb))] : []),
    pngChunk('IDAT', Buffer.concat(parts)),
    pngChunk('IEND', new Uint8Array()),
  ]);
}
