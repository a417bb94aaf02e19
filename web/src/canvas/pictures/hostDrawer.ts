// The desktop's drawer: the host decodes and draws the picture in a child
// process it ends past a time or memory limit, and answers a bounded PNG.
import { invokeCommand } from '../../host';
import type { DrawnPicture, DrawRequest } from './types';

const HEADER_SCAN_BYTES = 1024;

/** The raw body of `draw_picture`: a JSON header line, then the picture's bytes (none for a web address). */
export function drawRequestBody({ source, box, scale }: DrawRequest): ArrayBuffer {
  const header: Record<string, unknown> = { box: { width: box.width, height: box.height }, scale };
  if ('url' in source) header.url = source.url;
  const head = new TextEncoder().encode(`${JSON.stringify(header)}\n`);
  const bytes = 'bytes' in source ? source.bytes : new Uint8Array(0);
  const body = new Uint8Array(head.length + bytes.length);
  body.set(head);
  body.set(bytes, head.length);
  return body.buffer;
}

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;

/** The host's answer: a header line with the picture's own size, then the PNG. */
export function drawnPictureOf(reply: ArrayBuffer): DrawnPicture {
  const bytes = new Uint8Array(reply);
  const newline = bytes.subarray(0, HEADER_SCAN_BYTES).indexOf(0x0a);
  if (newline < 0) throw new Error('malformed picture reply');
  const header = JSON.parse(new TextDecoder().decode(bytes.subarray(0, newline))) as { width?: unknown; height?: unknown };
  if (!positive(header.width) || !positive(header.height)) throw new Error('malformed picture reply');
  return { png: new Blob([bytes.subarray(newline + 1)], { type: 'image/png' }), width: header.width, height: header.height };
}

export async function hostDrawer(request: DrawRequest, signal?: AbortSignal): Promise<DrawnPicture> {
  signal?.throwIfAborted();
  const reply = await invokeCommand<ArrayBuffer>('draw_picture', drawRequestBody(request));
  // The child has already ended; a superseded answer is only dropped.
  signal?.throwIfAborted();
  if (!(reply instanceof ArrayBuffer)) throw new Error('malformed picture reply');
  return drawnPictureOf(reply);
}
