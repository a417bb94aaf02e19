import { existsSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import limits from '../../../config/pictures.json';
import { bitmapFormat, decodedPixels, framePixels, shownDirectly, type BitmapFormat } from './bitmapHeaders';
import { jpegSegment, manyScanJpeg } from './hostilePictures.testing';

type Part = number[] | string | Uint8Array;
const join = (...parts: Part[]) =>
  Uint8Array.from(parts.flatMap((part) => (typeof part === 'string' ? [...part].map((char) => char.charCodeAt(0)) : [...part])));
const be16 = (value: number) => [(value >>> 8) & 255, value & 255];
const be32 = (value: number) => [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
const le16 = (value: number) => [value & 255, (value >>> 8) & 255];
const le24 = (value: number) => [value & 255, (value >>> 8) & 255, (value >>> 16) & 255];
const le32 = (value: number) => [...le16(value), ...le16(value >>> 16)];

const pngChunk = (type: string, ...data: Part[]) => {
  const body = join(...data);
  return join(be32(body.length), type, body, [0, 0, 0, 0]);
};
/**
 * A 1-bit grey PNG; `frames` adds animation control before (or, with `late`,
 * after) the image data, and `controls` that many frame controls, the first
 * before the image data.
 */
function png(width: number, height: number, frames?: number, late = false, controls = 0): Uint8Array {
  const control = frames === undefined ? [] : pngChunk('acTL', be32(frames), be32(0));
  const frame = (index: number) => pngChunk('fcTL', be32(index), be32(width), be32(height), new Uint8Array(14));
  const image = [0x78, 0x9c, 0x63, 0, 0, 0, 1, 0, 1];
  return join(
    '\x89PNG\r\n\x1a\n',
    pngChunk('IHDR', be32(width), be32(height), [1, 0, 0, 0, 0]),
    pngChunk('tEXt', 'Comment\0small'),
    late ? [] : control,
    controls > 0 ? frame(0) : [],
    pngChunk('IDAT', image),
    ...Array.from({ length: Math.max(0, controls - 1) }, (_, index) => join(frame(index + 1), pngChunk('fdAT', be32(index + 2), image))),
    late ? control : [],
    pngChunk('IEND'),
  );
}

type Rect = [left: number, top: number, width: number, height: number];
/** A GIF with a two-colour global table and one tiny LZW image per rectangle. */
function gif(width: number, height: number, frames: Rect[], trailer = true): Uint8Array {
  return join(
    'GIF89a', le16(width), le16(height), [0x80, 0, 0], [0, 0, 0, 255, 255, 255],
    [0x21, 0xff, 11], 'NETSCAPE2.0', [3, 1, 0, 0, 0],
    ...frames.map(([left, top, w, h]) =>
      join([0x21, 0xf9, 4, 0, 10, 0, 0, 0], [0x2c], le16(left), le16(top), le16(w), le16(h), [0], [2, 2, 0x4c, 0x01, 0])),
    trailer ? [0x3b] : [],
  );
}

/** A JPEG of one scan, or of `scans` scans each followed by `data` (stuffed zeros and restart markers included unless told). */
function jpeg(width: number, height: number, scans = 1, data: Part = [0x12, 0xff, 0x00, 0xda, 0xff, 0xd3, 0x34]): Uint8Array {
  return join(
    [0xff, 0xd8],
    jpegSegment(0xe0, join('JFIF\0', [1, 1, 0, 0, 1, 0, 1, 0, 0])),
    [0xff, 0xff, 0xff], // fill bytes
    jpegSegment(0xdb, [0], new Uint8Array(64)),
    // A Huffman table is no frame header, whatever its bytes look like.
    jpegSegment(0xc4, [0, 0xff, 0xff, 0xff, 0xff], new Uint8Array(12)),
    [0xff, 0xd0], // a standalone marker
    jpegSegment(0xc2, [8], be16(height), be16(width), [1, 1, 0x11, 0]),
    ...Array.from({ length: scans }, () => join(jpegSegment(0xda, [1, 1, 0, 1, 63, 0]), data)),
    [0xff, 0xd9],
  );
}
/** `jpeg(width, height)` with `segment` before its end of image. */
const jpegWith = (width: number, height: number, ...segment: Part[]) => {
  const bytes = jpeg(width, height);
  return join(bytes.subarray(0, -2), ...segment, [0xff, 0xd9]);
};

const riffChunk = (type: string, ...data: Part[]) => {
  const body = join(...data);
  return join(type, le32(body.length), body, body.length % 2 ? [0] : []);
};
const webp = (...chunks: Uint8Array[]) => {
  const body = join('WEBP', ...chunks);
  return join('RIFF', le32(body.length), body);
};
const vp8 = (width: number, height: number) =>
  riffChunk('VP8 ', [0x30, 0x01, 0x00, 0x9d, 0x01, 0x2a], le16(width), le16(height), new Uint8Array(7));
const vp8l = (width: number, height: number) => riffChunk('VP8L', [0x2f], le32((width - 1) | ((height - 1) << 14)), [0, 0]);
function webpCanvas(width: number, height: number, frames?: number): Uint8Array {
  const animated = frames !== undefined;
  return webp(
    riffChunk('VP8X', [animated ? 0x12 : 0x10, 0, 0, 0], le24(width - 1), le24(height - 1)),
    ...(animated
      ? [riffChunk('ANIM', new Uint8Array(6)), ...Array.from({ length: frames }, () => riffChunk('ANMF', new Uint8Array(16), vp8l(8, 8)))]
      : [riffChunk('ALPH', [0, 1, 2]), vp8(width, height)]),
  );
}

/** A DIB header: the old 12-byte core header, or the 40-byte one with signed fields and `compression`. */
const dib = (width: number, height: number, core = false, compression = 0) =>
  core
    ? join(le32(12), le16(width), le16(height), le16(1), le16(24))
    : join(le32(40), le32(width), le32(height), le16(1), le16(24), le32(compression), new Uint8Array(20));
const bmp = (width: number, height: number, core = false, compression = 0) => {
  const header = dib(width, height, core, compression);
  return join('BM', le32(14 + header.length + 4), [0, 0, 0, 0], le32(14 + header.length), header, [0, 0, 0, 0]);
};

type IconEntry = [width: number, height: number, image: Uint8Array];
function ico(entries: IconEntry[]): Uint8Array {
  let offset = 6 + 16 * entries.length;
  const directory = entries.map(([width, height, image]) => {
    const entry = join([width & 255, height & 255, 0, 0], le16(1), le16(32), le32(image.length), le32(offset));
    offset += image.length;
    return entry;
  });
  return join([0, 0, 1, 0], le16(entries.length), ...directory, ...entries.map(([, , image]) => image));
}

/** An icon of `count` entries of one `side` x `side` DIB they all point at. */
function sharedIcon(count: number, side: number): Uint8Array {
  const image = dib(side, 2 * side);
  const entry = join([side, side, 0, 0], le16(1), le16(32), le32(image.length), le32(6 + 16 * count));
  return join([0, 0, 1, 0], le16(count), ...Array.from({ length: count }, () => entry), image);
}

const box = (type: string, ...content: Part[]) => {
  const body = join(...content);
  return join(be32(body.length + 8), type, body);
};
const fullBox = (type: string, ...content: Part[]) => box(type, [0, 0, 0, 0], ...content);
const ispe = (width: number, height: number) => fullBox('ispe', be32(width), be32(height));
/** An AV1 OBU with its size. */
const obu = (type: number, ...payload: Part[]) => {
  const body = join(...payload);
  return join([(type << 3) | 2, body.length], body);
};
/** AV1 data of a still: a reduced sequence header of `width` x `height`, then `frames` frames. */
function av1(width: number, height: number, frames = 1): Uint8Array {
  // Profile 0, still, reduced header, level 0; 16 bits each for the largest width and height less one.
  const bits = `000110000011111111${(width - 1).toString(2).padStart(16, '0')}${(height - 1).toString(2).padStart(16, '0')}`.padEnd(56, '0');
  const header = Array.from({ length: 7 }, (_, index) => parseInt(bits.slice(index * 8, index * 8 + 8), 2));
  return join(obu(2), obu(1, header), ...Array.from({ length: frames }, () => obu(6, [0x10, 0x20, 0x30])));
}
/** An image grid of one tile stating its output size. */
const gridOf = (width: number, height: number) => join([0, 0, 0, 0], be16(width), be16(height));

type Item = [type: string, data: Uint8Array, where?: 'another file'];
const STILL: Item[] = [['av01', av1(100, 100)]];
/**
 * An AVIF of `items` (a 100x100 still unless told), each size an image
 * property; the items' data is kept in the 'idat' box, located by 'iloc'.
 */
function avif(brands: string[], sizes: Array<[number, number]>, items: Item[] = STILL, ...more: Uint8Array[]): Uint8Array {
  let offset = 0;
  const locations = items.map(([, data, where], index) => {
    const location = join(be16(index + 1), be16(1), be16(where ? 1 : 0), be16(1), be32(offset), be32(data.length));
    offset += data.length;
    return location;
  });
  return join(
    box('ftyp', brands[0], [0, 0, 0, 0], ...brands),
    fullBox('meta',
      fullBox('hdlr', [0, 0, 0, 0], 'pict', new Uint8Array(13)),
      fullBox('iinf', be16(items.length), ...items.map(([type], index) => box('infe', [2, 0, 0, 0], be16(index + 1), be16(0), type, [0]))),
      box('iloc', [1, 0, 0, 0], [0x44, 0], be16(items.length), ...locations),
      box('idat', ...items.map(([, data]) => data)),
      box('iprp', box('ipco', box('colr', 'nclx', [0, 1, 0, 13, 0, 6, 0]), ...sizes.map(([w, h]) => ispe(w, h))))),
    ...more,
    box('mdat', [1, 2, 3]),
  );
}

const JPEG_100 = jpeg(100, 100);
const HUGE_GIF = gif(20000, 20000, [[0, 0, 1, 1]]);

const CASES: Array<[string, Uint8Array, BitmapFormat | undefined, number | undefined]> = [
  ['a 24-megapixel PNG', png(6000, 4000), 'png', 24e6],
  ['a 1-bit PNG of 20000x20000', png(20000, 20000), 'png', 4e8],
  ['a PNG whose IHDR is not the first chunk', join(png(1, 1).subarray(0, 8), pngChunk('tEXt', 'a'), png(1, 1).subarray(8)), 'png', undefined],
  ['a PNG of zero width', png(0, 10), 'png', undefined],
  ['an animated PNG of 20 frames', png(500, 500, 20), 'png', 5e6],
  ['an animated PNG of 2000 frames', png(500, 500, 2000), 'png', 5e8],
  ['two animation controls, the larger counting', join(png(500, 500, 2).subarray(0, 33), pngChunk('acTL', be32(2000), be32(0)), png(500, 500, 2).subarray(33)), 'png', 5e8],
  ['animation control after the image data', png(500, 500, 2000, true), 'png', 25e4],
  ['animation control of no frames', png(500, 500, 0), 'png', undefined],
  ['an animated PNG that claims one frame and holds three', png(500, 500, 1, false, 3), 'png', 75e4],
  ['an animated PNG that claims more frames than it holds', png(500, 500, 4, false, 3), 'png', 1e6],
  ['frame controls after the end of the image', join(png(500, 500, 2, false, 2), pngChunk('fcTL', new Uint8Array(26))), 'png', 5e5],
  ['frame controls without animation control', png(500, 500, undefined, false, 3), 'png', 25e4],
  ['a truncated PNG header', png(6000, 4000).subarray(0, 20), 'png', undefined],
  ['a 500x500 GIF of 3 frames', gif(500, 500, [[0, 0, 500, 500], [10, 10, 20, 20], [0, 0, 1, 1]]), 'gif', 75e4],
  ['a GIF with a 20000x20000 screen', HUGE_GIF, 'gif', 4e8],
  ['the same with two frames', gif(20000, 20000, [[0, 0, 1, 1], [0, 0, 1, 1]]), 'gif', 8e8],
  ['a GIF frame reaching beyond its screen', gif(100, 100, [[0, 0, 100, 100], [50, 90, 100, 20]]), 'gif', 150 * 110 * 2],
  ['a GIF of no image, only its screen', gif(300, 200, []), 'gif', 6e4],
  ['a GIF cut short inside its second frame', gif(500, 500, [[0, 0, 1, 1], [0, 0, 1, 1]], false).subarray(0, -2), 'gif', 5e5],
  ['a GIF with stray bytes after its first frame', join(gif(500, 500, [[0, 0, 1, 1]], false), [0x00, 0x2c, 1, 0, 1, 0, 1, 0, 1, 0, 0]), 'gif', 25e4],
  ['a GIF of an empty screen', gif(0, 0, []), 'gif', undefined],
  ['a GIF shorter than its screen descriptor', HUGE_GIF.subarray(0, 12), 'gif', undefined],
  ['a JPEG', jpeg(4000, 3000), 'jpeg', 12e6],
  ['an oversize JPEG', jpeg(65535, 65535), 'jpeg', 65535 * 65535],
  ['a progressive JPEG of ten scans', jpeg(2048, 2048, 10), 'jpeg', 2048 * 2048],
  ['a JPEG of as many scans as the table allows', jpeg(100, 100, limits.directJpegScans), 'jpeg', 1e4],
  ['a JPEG cut short in its scans', jpeg(100, 100, 3).subarray(0, -12), 'jpeg', 1e4],
  ['a JPEG with stray bytes after a table', jpegWith(100, 100, jpegSegment(0xfe, [0x78]), [0x00, 0x01]), 'jpeg', 1e4],
  ['a JPEG with restart interval and comment between scans', jpegWith(100, 100, jpegSegment(0xdd, be16(4)), jpegSegment(0xfe, [0x78])), 'jpeg', 1e4],
  ['a JPEG whose second image follows its end', join(jpeg(100, 100), jpeg(100, 100, 200)), 'jpeg', 1e4],
  ['a JPEG of zero height', jpeg(100, 0), 'jpeg', undefined],
  ['a JPEG cut short in its frame header', JPEG_100.subarray(0, JPEG_100.indexOf(0xc2) + 5), 'jpeg', undefined],
  ['a JPEG whose scan comes before any frame header', join([0xff, 0xd8], jpegSegment(0xda, [0]), jpegSegment(0xc0, [8], be16(1), be16(1), [1])), 'jpeg', undefined],
  ['a JPEG with garbage between segments', join([0xff, 0xd8], jpegSegment(0xe0, [0x78]), [0x00], jpegSegment(0xc0, [8], be16(1), be16(1), [1])), 'jpeg', undefined],
  ['a lossy WebP', webp(vp8(1024, 768)), 'webp', 1024 * 768],
  ['a lossless WebP', webp(vp8l(16384, 16384)), 'webp', 2 ** 28],
  ['an extended WebP', webpCanvas(3000, 2000), 'webp', 6e6],
  ['an oversize extended WebP', webpCanvas(2 ** 24, 2 ** 24), 'webp', 2 ** 48],
  ['an animated WebP of 3 frames', webpCanvas(400, 300, 3), 'webp', 36e4],
  ['an animated WebP of 300 frames of 1000x1000', webpCanvas(1000, 1000, 300), 'webp', 3e8],
  ['an animated WebP with no frame yet', webpCanvas(400, 300, 0), 'webp', 12e4],
  ['a truncated WebP header', webpCanvas(3000, 2000).subarray(0, 26), 'webp', undefined],
  ['a WebP whose first chunk is no image', webp(riffChunk('ALPH', [0]), vp8(10, 10)), 'webp', undefined],
  ['a BMP', bmp(640, 480), 'bmp', 640 * 480],
  ['a top-down BMP', bmp(640, -480), 'bmp', 640 * 480],
  ['a BMP with the old core header', bmp(640, 480, true), 'bmp', 640 * 480],
  ['an oversize BMP', bmp(30000, 30000), 'bmp', 9e8],
  ['a BMP of negative width', bmp(-640, 480), 'bmp', undefined],
  ['a truncated BMP header', bmp(640, 480).subarray(0, 24), 'bmp', undefined],
  // Engines read each entry of an icon as a frame.
  ['an icon of a small DIB and a 256-pixel PNG', ico([[16, 16, dib(16, 32)], [0, 0, png(256, 256)]]), 'ico', 2 * 65536],
  ['an icon holding a huge PNG', ico([[16, 16, dib(16, 32)], [0, 0, png(20000, 20000)]]), 'ico', 8e8],
  ['an icon holding an animated PNG', ico([[16, 16, dib(16, 32)], [0, 0, png(256, 256, 3)]]), 'ico', 4 * 65536],
  ['an icon holding a huge DIB', ico([[0, 0, dib(30000, 60000)]]), 'ico', 9e8],
  ['a cursor', join([0, 0, 2, 0], ico([[32, 32, dib(32, 64)]]).subarray(4)), 'ico', 1024],
  ['an icon whose image lies past the end', ico([[16, 16, dib(16, 32)]]).subarray(0, 30), 'ico', undefined],
  ['an icon of no entries', join([0, 0, 1, 0, 0, 0]), 'ico', undefined],
  ['an AVIF', avif(['avif', 'mif1', 'miaf'], [[4000, 3000]]), 'avif', 12e6],
  ['an AVIF grid of small tiles', avif(['mif1', 'avif'], [[512, 512], [20000, 20000], [512, 512]]), 'avif', 4e8],
  ['an AVIF sequence', avif(['avis', 'msf1', 'avif'], [[100, 100]]), 'avif', undefined],
  ['an AVIF still with tracks', avif(['mif1', 'avif'], [[100, 100]], STILL, box('moov', box('mvhd'))), 'avif', undefined],
  ['an AVIF without a size property', avif(['avif'], []), 'avif', undefined],
  ['an AVIF whose boxes run past the end', avif(['avif'], [[100, 100]]).subarray(0, 90), 'avif', undefined],
  ['an ISO media file of another brand', avif(['mp42', 'isom'], [[100, 100]]), undefined, undefined],
  ['unknown bytes', join('hello, world'), undefined, undefined],
  ['nothing', new Uint8Array(0), undefined, undefined],
];

describe('decodedPixels', () => {
  it.each(CASES)('reads %s', (_name, bytes, format, pixels) => {
    expect(bitmapFormat(bytes)).toBe(format);
    expect(decodedPixels(bytes)).toBe(pixels);
    expect(shownDirectly(bytes, 'image/png')).toBe(pixels !== undefined && pixels <= limits.directBitmapPixels);
    // One frame is known when the whole is, and the whole is a number of such frames.
    const frame = framePixels(bytes);
    if (pixels !== undefined) expect(Number.isInteger(pixels / frame!)).toBe(true);
  });

  it('reads any prefix of a file as no size or at most the whole file\'s (when that is known), and a corrupted byte as no size or a whole count', () => {
    // Reading past a typed array's end does not throw, so the answers themselves are checked.
    const count = (value: number | undefined) => value === undefined || (Number.isInteger(value) && value > 0);
    for (const [name, bytes, , whole] of CASES) {
      for (let end = 0; end < Math.min(bytes.length, 200); end += 1) {
        const pixels = decodedPixels(bytes.subarray(0, end));
        expect(count(pixels) && (pixels === undefined || whole === undefined || pixels <= whole), `${name} cut at ${end}: ${pixels}`).toBe(true);
      }
      for (let at = 0; at < Math.min(bytes.length, 200); at += 1) {
        for (const value of [0x00, 0x01, 0x7f, 0xff]) {
          const corrupted = bytes.slice();
          corrupted[at] = value;
          const pixels = decodedPixels(corrupted);
          expect(count(pixels), `${name} with ${value} at ${at}: ${pixels}`).toBe(true);
        }
      }
    }
  });
});

describe('framePixels', () => {
  it.each<[string, Uint8Array, number]>([
    ['a GIF with a 20000x20000 screen', HUGE_GIF, 4e8],
    ['the same with two frames: one screen', gif(20000, 20000, [[0, 0, 1, 1], [0, 0, 1, 1]]), 4e8],
    ['a GIF frame reaching beyond its screen: the screen it grows to', gif(100, 100, [[0, 0, 100, 100], [50, 90, 100, 20]]), 150 * 110],
    ['an animated PNG of 2000 frames', png(500, 500, 2000), 25e4],
    ['an animated WebP of 300 frames of 1000x1000', webpCanvas(1000, 1000, 300), 1e6],
    ['a still JPEG', jpeg(4000, 3000), 12e6],
  ])('reads %s as one frame', (_name, bytes, pixels) => {
    expect(framePixels(bytes)).toBe(pixels);
  });
});

// Work that grows with the data, not the pixels: each file is small in pixels,
// and its size is still known to bound what a drawer decodes.
describe('a bitmap whose decoding work its size does not bound', () => {
  const side = 1000;
  const tinyFrames = Math.ceil(limits.directBitmapPixels / side ** 2) + 1;
  it.each<[string, Uint8Array, number, boolean]>([
    ['a 2048x2048 JPEG of 150,000 scans', manyScanJpeg(2048, 150_000), 2048 ** 2, false],
    ['the same JPEG of one scan more than the table allows', manyScanJpeg(64, limits.directJpegScans), 64 ** 2, false],
    ['the same JPEG of as many scans as the table allows', manyScanJpeg(64, limits.directJpegScans - 1), 64 ** 2, true],
    ['a JPEG with a second frame header', jpegWith(100, 100, jpegSegment(0xc0, [8], be16(1), be16(1), [1, 1, 0x11, 0])), 1e4, false],
    ['a JPEG with a marker the reader does not follow', jpegWith(100, 100, jpegSegment(0xf0, [0])), 1e4, false],
    ['an icon of many 16x16 entries', sharedIcon(Math.ceil(limits.directBitmapPixels / 256) + 1, 16), 256, false],
    ['an icon of a few 16x16 entries', sharedIcon(16, 16), 256, true],
    ['a BMP holding a JPEG', bmp(640, 480, false, 4), 640 * 480, false],
    ['an icon whose DIB holds a PNG', ico([[16, 16, dib(16, 32)], [32, 32, dib(32, 64, false, 5)]]), 1024, false],
    ['an AVIF grid of more tiles than the table allows', avif(['avif'], [[512, 512]], [['grid', gridOf(512, 512)], ...Array.from({ length: limits.directAvifItems }, (): Item => ['av01', av1(64, 64)])]), 512 * 512, false],
    ['an AVIF of an image, its alpha and its metadata', avif(['avif'], [[2048, 2048]], [['av01', av1(2048, 2048)], ['av01', av1(2048, 2048)], ['Exif', join([0, 0, 0, 0])], ['mime', join('<x/>')]]), 2048 * 2048, true],
    ['an AVIF whose AV1 data holds many frames', avif(['avif'], [[512, 512]], [['av01', av1(512, 512, 17)]]), 512 * 512, false],
    ['an AVIF whose AV1 data states larger frames than its property', avif(['avif'], [[100, 100]], [['av01', av1(20000, 20000)]]), 4e8, false],
    ['an AVIF grid whose output is larger than its property', avif(['avif'], [[100, 100]], [['grid', gridOf(6000, 4000)], ['av01', av1(100, 100)]]), 24e6, false],
    ['an AVIF whose image lies in another file', avif(['avif'], [[100, 100]], [['av01', av1(100, 100), 'another file']]), 1e4, false],
    ['an AVIF overlay of items', avif(['avif'], [[100, 100]], [['iovl', join([0, 0])], ['av01', av1(100, 100)]]), 1e4, false],
    ['an animated PNG claiming one frame and holding many', png(side, side, 1, false, tinyFrames), side ** 2, false],
    ['a GIF of many 1x1 frames', gif(side, side, Array.from({ length: tinyFrames }, (): Rect => [0, 0, 1, 1])), side ** 2, false],
    ['an animated WebP of many 8x8 frames', webpCanvas(side, side, tinyFrames), side ** 2, false],
  ])('%s', (_name, bytes, frame, shown) => {
    expect(shownDirectly(bytes, 'image/jpeg')).toBe(shown);
    expect(framePixels(bytes)).toBe(frame);
  });
});

describe('the shared signature table', () => {
  const { cases } = JSON.parse(readFileSync(new URL('../../../config/picture_signature_cases.json', import.meta.url), 'utf8')) as {
    cases: Array<{ name: string; hex: string; format: BitmapFormat | null }>;
  };
  it.each(cases.map((entry) => [entry.name, entry.hex, entry.format] as const))('gives %s its format', (_name, hex, format) => {
    expect(bitmapFormat(Uint8Array.from(Buffer.from(hex, 'hex')))).toBe(format ?? undefined);
  });
});

describe('shownDirectly', () => {
  it.each<[string, Uint8Array, string, boolean]>([
    ['a PNG declared as SVG', png(10, 10), 'image/svg+xml', false],
    ['a PNG declared as SVG with parameters', png(10, 10), ' Image/SVG+XML; charset=utf-8', false],
    ['GIF bytes declared as PNG', gif(500, 500, [[0, 0, 500, 500]]), 'image/png', true],
    ['a bitmap declared with no type', jpeg(10, 10), '', true],
    ['SVG markup declared as PNG', join('<svg xmlns="http://www.w3.org/2000/svg"/>'), 'image/png', false],
    ['a bitmap exactly at the bound', webp(vp8l(limits.directBitmapPixels / 1024, 1024)), 'image/webp', true],
    ['a bitmap one row past the bound', bmp(limits.directBitmapPixels / 1024, 1025), 'image/bmp', false],
  ])('%s', (_name, bytes, type, shown) => {
    expect(shownDirectly(bytes, type)).toBe(shown);
  });
});

// Files written by real tools, where the system has them.
const SYSTEM_FILES: Array<[string, BitmapFormat, number]> = [
  ['/usr/share/icons/Adwaita/512x512/places/folder-open.png', 'png', 512 * 512],
  ['/usr/share/doc/libxslt1-dev/html/Libxslt-Logo-180x168.gif', 'gif', 180 * 68],
  ['/usr/share/clang/scan-view-14/share/bugcatcher.ico', 'ico', 16 * 16],
];
describe.each(SYSTEM_FILES)('the system file %s', (path, format, pixels) => {
  it.skipIf(!existsSync(path))('gives its true size', () => {
    const bytes = new Uint8Array(readFileSync(path));
    expect(bitmapFormat(bytes)).toBe(format);
    expect(decodedPixels(bytes)).toBe(pixels);
  });
});
