// The desktop's drawer: the host decodes and draws the picture in a child
// process it ends past a time or memory limit, and answers a bounded PNG.
// Each drawing has an id, random per page so a reloaded page cannot name
// another's, by which the page calls it off.
import limits from '../../../../config/pictures.json';
import { invokeCommand } from '../../host';
import { PictureDrawError, type DrawFailure, type DrawnPicture, type DrawRequest } from './types';

/** The host's final failure, shown on the card as it is. */
const FAILED_TEXT = '无法显示图片';
const REASONS: Record<string, DrawFailure> = {
  'picture:over-budget': 'over-budget',
  'picture:backstop': 'backstop',
  'picture:cancelled': 'cancelled',
  [FAILED_TEXT]: 'failed',
};

/** A fresh drawing id: 32 hex digits. */
export function drawingId(): string {
  return [...crypto.getRandomValues(new Uint8Array(16))].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** A local file the host reads, as a request's header names it. */
const fileHeader = ({ path, projectPath }: { path: string; projectPath?: string }) => (projectPath === undefined ? { path } : { path, projectPath });

/** The raw body of `draw_picture`: a JSON header line, then the picture's bytes (none for a web address or a local file). */
export function drawRequestBody({ source, box, scale, budget, priority }: DrawRequest, id: string): ArrayBuffer {
  const header: Record<string, unknown> = { id, box: { width: box.width, height: box.height }, scale, budget: budget ?? 'full', priority: priority ?? 0 };
  if ('url' in source) header.url = source.url;
  if ('path' in source) Object.assign(header, fileHeader(source));
  const head = new TextEncoder().encode(`${JSON.stringify(header)}\n`);
  const bytes = 'bytes' in source ? source.bytes : new Uint8Array(0);
  const body = new Uint8Array(head.length + bytes.length);
  body.set(head);
  body.set(bytes, head.length);
  return body.buffer;
}

/** The body that calls drawings off. */
export const cancelBody = (ids: string[]) => new TextEncoder().encode(`${JSON.stringify({ cancel: ids })}\n`).buffer;

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;

/** The host's answer: a header line with the picture's own size, then the PNG. */
export function drawnPictureOf(reply: ArrayBuffer): DrawnPicture {
  const bytes = new Uint8Array(reply);
  const newline = bytes.subarray(0, limits.drawReplyHeaderBytes).indexOf(0x0a);
  if (newline < 0) throw new Error('malformed picture reply');
  const header = JSON.parse(new TextDecoder().decode(bytes.subarray(0, newline))) as { width?: unknown; height?: unknown };
  if (!positive(header.width) || !positive(header.height)) throw new Error('malformed picture reply');
  return { png: new Blob([bytes.subarray(newline + 1)], { type: 'image/png' }), width: header.width, height: header.height };
}

/** The host's rejection as a drawing failure: its reason when it names one, else final. */
export function drawFailureOf(error: unknown): PictureDrawError {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  return new PictureDrawError(REASONS[text] ?? 'failed', text || 'the picture could not be drawn');
}

/** What the host answers of a local file read for the page: its bytes, when a bitmap small enough for the page to decode; else that it must be drawn. */
export type HostRead = { kind: 'bytes'; bytes: Uint8Array } | { kind: 'draw' };

/** The body that asks the host to read a local file for the page, not to draw it. */
export const readRequestBody = (file: { path: string; projectPath?: string }, id: string) =>
  new TextEncoder().encode(`${JSON.stringify({ id, ...fileHeader(file), read: true })}\n`).buffer;

/** The host's answer to a read: a header line naming its kind, then the bytes of a bitmap. */
export function hostReadOf(reply: ArrayBuffer): HostRead {
  const bytes = new Uint8Array(reply);
  const newline = bytes.subarray(0, limits.drawReplyHeaderBytes).indexOf(0x0a);
  if (newline < 0) throw new Error('malformed read reply');
  const { kind } = JSON.parse(new TextDecoder().decode(bytes.subarray(0, newline))) as { kind?: unknown };
  if (kind === 'draw' && newline === bytes.length - 1) return { kind };
  if (kind === 'bytes' && newline < bytes.length - 1) return { kind, bytes: bytes.subarray(newline + 1) };
  throw new Error('malformed read reply');
}

/**
 * Has the host read a local file (a few at a time, as it reads for drawings)
 * and answer it as hostReadOf tells; rejects with the host's own text when the
 * file cannot be read. The signal calls the read off.
 */
export async function hostRead(file: { path: string; projectPath?: string }, signal?: AbortSignal): Promise<HostRead> {
  signal?.throwIfAborted();
  const id = drawingId();
  const callOff = () => void invokeCommand('draw_picture', cancelBody([id])).catch(() => {});
  signal?.addEventListener('abort', callOff, { once: true });
  try {
    const reply = await invokeCommand<ArrayBuffer>('draw_picture', readRequestBody(file, id));
    signal?.throwIfAborted();
    if (!(reply instanceof ArrayBuffer)) throw new Error('malformed read reply');
    return hostReadOf(reply);
  } finally {
    signal?.removeEventListener('abort', callOff);
  }
}

export async function hostDrawer(request: DrawRequest, signal?: AbortSignal): Promise<DrawnPicture> {
  signal?.throwIfAborted();
  const id = drawingId();
  // The host ends the drawing's child; its own answer then says it was cancelled.
  const callOff = () => void invokeCommand('draw_picture', cancelBody([id])).catch(() => {});
  signal?.addEventListener('abort', callOff, { once: true });
  let reply: unknown;
  try {
    reply = await invokeCommand<ArrayBuffer>('draw_picture', drawRequestBody(request, id));
  } catch (error) {
    throw drawFailureOf(error);
  } finally {
    signal?.removeEventListener('abort', callOff);
  }
  signal?.throwIfAborted();
  if (!(reply instanceof ArrayBuffer)) throw new Error('malformed picture reply');
  return drawnPictureOf(reply);
}
