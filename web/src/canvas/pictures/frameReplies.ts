// The drawing frame's replies, checked before the page believes them: the frame
// holds hostile bytes, so every field is verified and a PNG is only looked at
// as far as its header, never decoded here.
import { DEFAULT_PICTURE_SIZE } from './fit';
import type { PictureBox } from './types';

/** What the frame saw of a decoded picture. */
export interface DecodedReply {
  kind: 'decoded';
  id: number;
  /** The engine's own size of the picture (its stand-in size when it has none). */
  width: number;
  height: number;
  /** False for an SVG that states neither its width nor its height. */
  sized: boolean;
  /** An unsized SVG's width/height ratio from its view box, when it has one. */
  ratio: number | null;
}

export interface DrawnReply {
  kind: 'drawn';
  id: number;
  png: ArrayBuffer;
}

/**
 * The frame drew the picture but may not read its canvas back: the drawing
 * tainted it (HTML in an SVG, a web picture whose server keeps it from other
 * sites). The picture's own size is the decoded reply's.
 */
export interface TaintedReply {
  kind: 'tainted';
  id: number;
}

/** The frame failed honestly (the picture would not decode or draw); the frame itself may be kept. */
export interface FailedReply {
  kind: 'failed';
  id: number;
  stage: 'decode' | 'draw';
}

/** A reply that no honest frame sends: the frame is to be ended. */
export class BadReplyError extends Error {
  constructor(why: string) {
    super(`the picture frame sent a bad reply: ${why}`);
    this.name = 'BadReplyError';
  }
}

/** A picture that could not be drawn, told by a frame that behaved. */
export class PictureFailedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PictureFailedError';
  }
}

function record(data: unknown): Record<string, unknown> {
  if (typeof data !== 'object' || data === null || Array.isArray(data)) throw new BadReplyError('not a record');
  return data as Record<string, unknown>;
}

function size(value: unknown, what: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) throw new BadReplyError(`${what} is not a finite size`);
  return value;
}

/** Throws unless `data` answers request `id`; a failed reply becomes a PictureFailedError. */
function answer(data: unknown, id: number, kinds: readonly string[]): Record<string, unknown> {
  const reply = record(data);
  if (reply.id !== id) throw new BadReplyError('it answers another request');
  if (reply.kind === 'failed') {
    if (reply.stage !== 'decode' && reply.stage !== 'draw') throw new BadReplyError('unknown failure');
    throw new PictureFailedError(reply.stage === 'decode' ? 'the picture could not be decoded' : 'the picture could not be drawn');
  }
  if (typeof reply.kind !== 'string' || !kinds.includes(reply.kind)) throw new BadReplyError(`expected ${kinds.join(' or ')}, got something else`);
  return reply;
}

export function checkDecoded(data: unknown, id: number): DecodedReply {
  const reply = answer(data, id, ['decoded']);
  if (typeof reply.sized !== 'boolean') throw new BadReplyError('sized is not a flag');
  const ratio = reply.ratio === null ? null : size(reply.ratio, 'ratio');
  if (ratio === 0) throw new BadReplyError('ratio is zero');
  return { kind: 'decoded', id, width: size(reply.width, 'width'), height: size(reply.height, 'height'), sized: reply.sized, ratio };
}

/**
 * The picture's own size, as the page lays it out in `box`: its stated size,
 * else the box narrowed to its view box's ratio, else the engines' stand-in.
 */
export function ownSize(decoded: DecodedReply, box: PictureBox): PictureBox {
  let own: PictureBox = DEFAULT_PICTURE_SIZE;
  if (decoded.sized) own = { width: decoded.width, height: decoded.height };
  else if (decoded.ratio !== null) {
    const width = Math.min(box.width, box.height * decoded.ratio);
    own = { width, height: width / decoded.ratio };
  }
  if (!(own.width > 0 && own.height > 0 && Number.isFinite(own.width) && Number.isFinite(own.height))) {
    throw new PictureFailedError('the picture has no size');
  }
  return own;
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** The most bytes an honest PNG of this size takes: raw pixels, filter bytes and generous framing. */
export function pngByteLimit(pixels: PictureBox): number {
  const raw = pixels.height * (pixels.width * 4 + 1);
  return Math.ceil(raw * 1.01) + 65_536;
}

/** The width and height a PNG's header states; throws unless it starts as a PNG does. */
export function pngHeaderSize(bytes: Uint8Array): PictureBox {
  if (bytes.length < 33 || PNG_SIGNATURE.some((value, index) => bytes[index] !== value)) throw new BadReplyError('not a PNG');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const chunkType = String.fromCharCode(...bytes.subarray(12, 16));
  if (view.getUint32(8) !== 13 || chunkType !== 'IHDR') throw new BadReplyError('the PNG has no header');
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

/** What a draw request gave: a readable drawing, or one the frame may not read back. */
export type DrawnOutcome = { kind: 'png'; png: Blob } | { kind: 'tainted' };

/** The drawn PNG as a Blob, once it is a PNG of at most `pixels` in size; or word that the drawing is tainted. */
export function checkDrawn(data: unknown, id: number, pixels: PictureBox): DrawnOutcome {
  const reply = answer(data, id, ['drawn', 'tainted']);
  if (reply.kind === 'tainted') return { kind: 'tainted' };
  if (!(reply.png instanceof ArrayBuffer)) throw new BadReplyError('no PNG bytes');
  if (reply.png.byteLength > pngByteLimit(pixels)) throw new BadReplyError('the PNG is too large');
  const stated = pngHeaderSize(new Uint8Array(reply.png));
  if (stated.width < 1 || stated.height < 1 || stated.width > pixels.width || stated.height > pixels.height) {
    throw new BadReplyError(`a ${stated.width}x${stated.height} PNG where at most ${pixels.width}x${pixels.height} was asked`);
  }
  return { kind: 'png', png: new Blob([reply.png], { type: 'image/png' }) };
}
