// Reading numbers, text and boxes from a bitmap's bytes, for the header readers.

/**
 * One frame's pixels (the canvas an animation's frames are drawn on), how many
 * frames an engine decodes, and whether the reader walked every structure that
 * sets the engine's work: bounded is false when some part could cost the engine
 * more than the pixels say (more passes than the table allows, or a structure
 * the reader does not follow), though the size is still known.
 */
export interface Decoded {
  frame: number;
  frames: number;
  bounded: boolean;
}

function uint(bytes: Uint8Array, at: number, size: number, littleEndian: boolean): number | undefined {
  if (at < 0 || at + size > bytes.length) return undefined;
  let value = 0;
  for (let index = 0; index < size; index += 1) value = value * 256 + bytes[littleEndian ? at + size - 1 - index : at + index];
  return value;
}
export const be = (bytes: Uint8Array, at: number, size: number) => uint(bytes, at, size, false);
export const le = (bytes: Uint8Array, at: number, size: number) => uint(bytes, at, size, true);
export function int32le(bytes: Uint8Array, at: number): number | undefined {
  const value = le(bytes, at, 4);
  return value === undefined || value < 2 ** 31 ? value : value - 2 ** 32;
}

export function matches(bytes: Uint8Array, at: number, text: string): boolean {
  if (at < 0 || at + text.length > bytes.length) return false;
  for (let index = 0; index < text.length; index += 1) if (bytes[at + index] !== text.charCodeAt(index)) return false;
  return true;
}

/** The ISOBMFF file type brands, or undefined without a whole leading 'ftyp' box. */
export function fileBrands(bytes: Uint8Array): string[] | undefined {
  const size = be(bytes, 0, 4);
  if (size === undefined || size < 16 || size > bytes.length || !matches(bytes, 4, 'ftyp')) return undefined;
  const brands: string[] = [];
  for (let at = 8; at + 4 <= size; at += at === 8 ? 8 : 4) brands.push(String.fromCharCode(...bytes.subarray(at, at + 4)));
  return brands;
}

/** Content start and end of each whole box of `type` between `start` and `end`; a box running past `end` ends the walk. */
export function boxes(bytes: Uint8Array, start: number, end: number, type: string): Array<[content: number, end: number]> {
  const found: Array<[number, number]> = [];
  for (let at = start; at + 8 <= end; ) {
    let size = be(bytes, at, 4)!;
    let header = 8;
    if (size === 1) {
      size = be(bytes, at + 8, 8) ?? 0;
      header = 16;
    } else if (size === 0) {
      size = end - at;
    }
    if (size < header || at + size > end) break;
    if (matches(bytes, at + 4, type)) found.push([at + header, at + size]);
    at += size;
  }
  return found;
}
