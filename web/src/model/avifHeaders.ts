// What an AVIF still decodes to, read from its items and their AV1 data: an
// item's property states a size, but the decoder's work is set by the data
// (a sequence header of larger frames, several frames in one item), so the
// data of every item an AVIF decoder decodes is walked too.
import limits from '../../../config/pictures.json';
import { be, boxes, fileBrands, type Decoded } from './bitmapBytes';

type Span = [start: number, end: number];

/** Item types by ID, from 'iinf'; undefined for an entry of a version that states no type. */
function itemTypes(bytes: Uint8Array, [iinf, end]: Span): { types: Map<number, string>; declared: number } | undefined {
  const wide = bytes[iinf] !== 0;
  const declared = be(bytes, iinf + 4, wide ? 4 : 2) ?? 0;
  const types = new Map<number, string>();
  for (const [entry, entryEnd] of boxes(bytes, iinf + (wide ? 8 : 6), end, 'infe')) {
    const version = bytes[entry];
    const idSize = version === 2 ? 2 : 4;
    if (version < 2 || entry + 10 + idSize > entryEnd) return undefined;
    types.set(be(bytes, entry + 4, idSize)!, String.fromCharCode(...bytes.subarray(entry + 6 + idSize, entry + 10 + idSize)));
  }
  return { types, declared };
}

/**
 * Each item's data as spans of the file, from 'iloc'; an item whose data lies
 * elsewhere (another file, another item) maps to undefined, and so does the
 * whole box when it is cut short.
 */
function itemData(bytes: Uint8Array, [iloc, end]: Span, idat: Span | undefined): Map<number, Span[] | undefined> | undefined {
  const version = bytes[iloc];
  const sizes = be(bytes, iloc + 4, 2);
  if (sizes === undefined || version > 2) return undefined;
  const [offsetSize, lengthSize, baseSize, indexSize] = [sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15, version ? sizes & 15 : 0];
  const idSize = version < 2 ? 2 : 4;
  const count = be(bytes, iloc + 6, idSize);
  if (count === undefined || [offsetSize, lengthSize, baseSize, indexSize].some((size) => ![0, 4, 8].includes(size))) return undefined;
  const items = new Map<number, Span[] | undefined>();
  let at = iloc + 6 + idSize;
  const read = (size: number) => {
    const value = at + size <= end ? be(bytes, at, size) : undefined;
    at += size;
    return value;
  };
  for (let item = 0; item < count; item += 1) {
    const id = read(idSize);
    const method = version ? read(2)! & 15 : 0;
    const reference = read(2);
    const base = read(baseSize);
    const extents = read(2);
    if (id === undefined || reference === undefined || base === undefined || extents === undefined) return undefined;
    const [start, sourceEnd] = method === 1 && idat ? idat : [0, bytes.length];
    const spans: Span[] = [];
    for (let extent = 0; extent < extents; extent += 1) {
      read(indexSize);
      const offset = read(offsetSize);
      const length = read(lengthSize);
      if (offset === undefined || length === undefined) return undefined;
      const from = start + base + offset;
      spans.push([from, length ? from + length : sourceEnd]);
    }
    const located = reference === 0 && (method === 0 || (method === 1 && idat)) && spans.every(([from, to]) => to <= sourceEnd && from <= to);
    items.set(id, located ? spans : undefined);
  }
  return items;
}

/** An AV1 sequence header's largest frame, in pixels; undefined when cut short. */
function sequencePixels(data: Uint8Array): number | undefined {
  let bit = 0;
  const read = (count: number) => {
    let value = 0;
    for (let index = 0; index < count; index += 1, bit += 1) value = value * 2 + (((data[bit >> 3] ?? 0) >> (7 - (bit & 7))) & 1);
    return value;
  };
  read(4); // profile, still picture
  if (read(1)) {
    read(5); // the reduced header's level
  } else {
    let delayBits = 0;
    if (read(1)) {
      read(64);
      if (read(1)) {
        let zeros = 0;
        while (zeros < 32 && !read(1)) zeros += 1;
        read(zeros);
      }
      if (read(1)) {
        delayBits = read(5) + 1;
        read(42);
      }
    }
    const displayDelays = read(1);
    for (let point = read(5); point >= 0; point -= 1) {
      read(12);
      if (read(5) > 7) read(1);
      if (delayBits && read(1)) read(2 * delayBits + 1);
      if (displayDelays && read(1)) read(4);
    }
  }
  const widthBits = read(4) + 1;
  const heightBits = read(4) + 1;
  const pixels = (read(widthBits) + 1) * (read(heightBits) + 1);
  return bit <= data.length * 8 ? pixels : undefined;
}

const OBU_SEQUENCE_HEADER = 1;
const OBU_FRAME_HEADER = 3;
const OBU_FRAME = 6;
const OBU_TILE_LIST = 8;

/** The largest frame an item's AV1 data states and how many frames it holds; undefined when malformed. */
function av1Frames(data: Uint8Array): { pixels: number; frames: number } | undefined {
  let pixels = 0;
  let frames = 0;
  for (let at = 0; at < data.length; ) {
    const header = data[at];
    if (header & 0x80) return undefined;
    const type = (header >> 3) & 15;
    at += header & 4 ? 2 : 1;
    let size = data.length - at;
    if (header & 2) {
      size = 0;
      for (let index = 0; ; index += 1) {
        if (index === 8 || at >= data.length) return undefined;
        const byte = data[at++];
        size += (byte & 0x7f) * 2 ** (7 * index);
        if (!(byte & 0x80)) break;
      }
    }
    if (at + size > data.length) return undefined;
    if (type === OBU_SEQUENCE_HEADER) {
      const stated = sequencePixels(data.subarray(at, at + size));
      if (stated === undefined) return undefined;
      pixels = Math.max(pixels, stated);
    } else if (type === OBU_FRAME_HEADER || type === OBU_FRAME) {
      frames += 1;
    } else if (type === OBU_TILE_LIST) {
      return undefined;
    }
    at += size;
  }
  return { pixels, frames };
}

/** An item's bytes, its spans joined. */
function joined(bytes: Uint8Array, spans: Span[]): Uint8Array {
  if (spans.length === 1) return bytes.subarray(...spans[0]);
  const data = new Uint8Array(spans.reduce((sum, [from, to]) => sum + to - from, 0));
  let at = 0;
  for (const [from, to] of spans) {
    data.set(bytes.subarray(from, to), at);
    at += to - from;
  }
  return data;
}

/**
 * The largest size an item property, a grid or an AV1 sequence header states,
 * and as frames the most any item's data holds. Bounded when the items are few
 * (a grid is decoded tile by tile, each tile an item, so a small grid of many
 * tiny tiles costs as much as that many pictures) and every image item's data
 * was found and walked.
 */
export function avifPixels(bytes: Uint8Array): Decoded | undefined {
  // A sequence is decoded from its tracks, whose sizes no item property bounds.
  if (fileBrands(bytes)!.includes('avis') || boxes(bytes, 0, bytes.length, 'moov').length) return undefined;
  // Decoders refuse an image item without a size property.
  let property = 0;
  let largest = 0;
  let frames = 1;
  let items = 0;
  let bounded = true;
  // 'meta', 'iinf', 'iloc' and 'ispe' are full boxes: version and flags come first.
  for (const [meta, metaEnd] of boxes(bytes, 0, bytes.length, 'meta')) {
    for (const [iprp, iprpEnd] of boxes(bytes, meta + 4, metaEnd, 'iprp')) {
      for (const [ipco, ipcoEnd] of boxes(bytes, iprp, iprpEnd, 'ipco')) {
        for (const [ispe, ispeEnd] of boxes(bytes, ipco, ipcoEnd, 'ispe')) {
          if (ispe + 12 <= ispeEnd) property = Math.max(property, be(bytes, ispe + 4, 4)! * be(bytes, ispe + 8, 4)!);
        }
      }
    }
    const [idat] = boxes(bytes, meta + 4, metaEnd, 'idat');
    const [iloc] = boxes(bytes, meta + 4, metaEnd, 'iloc');
    const data = iloc && itemData(bytes, iloc, idat);
    for (const iinf of boxes(bytes, meta + 4, metaEnd, 'iinf')) {
      const listed = itemTypes(bytes, iinf);
      if (!listed) return undefined;
      items += Math.max(listed.declared, listed.types.size);
      for (const [id, type] of listed.types) {
        if (type !== 'av01' && type !== 'grid') {
          // Overlays and derived images are composed from items this reader does not follow; other items are not decoded.
          if (type === 'iovl' || type === 'tmap') bounded = false;
          continue;
        }
        const spans = data?.get(id);
        if (!spans) {
          bounded = false;
          continue;
        }
        const content = joined(bytes, spans);
        if (type === 'grid') {
          // Rows and columns, then the output size in 16 or 32 bits.
          const wide = content[1] & 1 ? 4 : 2;
          largest = Math.max(largest, (be(content, 4, wide) ?? 0) * (be(content, 4 + wide, wide) ?? 0));
          continue;
        }
        const stated = av1Frames(content);
        if (!stated) return undefined;
        largest = Math.max(largest, stated.pixels);
        frames = Math.max(frames, stated.frames);
      }
    }
  }
  if (!property) return undefined;
  return { frame: Math.max(property, largest), frames, bounded: bounded && items <= limits.directAvifItems };
}
