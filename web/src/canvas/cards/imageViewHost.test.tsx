// @vitest-environment jsdom
// The image card on the desktop, where the host reads a linked file, answers
// its bytes only when the page may decode them itself, and draws the rest.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { invokeCommand } from '../../host';
import { setLanguage } from '../../i18n';
import type { ImageReference } from '../../model/links';
import { cleanup, query, render } from '../../ui/render.testing';
import { ImageView } from './ImageView';

vi.mock('../../host', async (original) => ({ ...(await original<typeof import('../../host')>()), isDesktop: true, invokeCommand: vi.fn() }));

beforeEach(() => {
  setLanguage('en');
  URL.createObjectURL = vi.fn(() => 'blob:fake');
  URL.revokeObjectURL = vi.fn();
  vi.mocked(invokeCommand).mockReset();
});
afterEach(cleanup);

const TINY_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"/>';

/** The host's answer to draw_picture: the picture's own size, then a PNG 80 pixels wide. */
function drawReply(): ArrayBuffer {
  const head = new TextEncoder().encode('{"width":40,"height":20}\n');
  const png = new Uint8Array(24);
  png.set(TINY_PNG.subarray(0, 16));
  new DataView(png.buffer).setUint32(16, 80);
  return new Uint8Array([...head, ...png]).buffer;
}

/** The JSON header and the bytes of a draw_picture body. */
function sentBody(body: ArrayBuffer): { header: unknown; bytes: string } {
  const all = new Uint8Array(body);
  const newline = all.indexOf(0x0a);
  return { header: JSON.parse(new TextDecoder().decode(all.subarray(0, newline))), bytes: new TextDecoder().decode(all.subarray(newline + 1)) };
}

/** The host as it answers: a read of a file gives a bitmap's bytes and else asks for a drawing; a drawing gives a drawn PNG. */
function answering(file: Uint8Array | string) {
  vi.mocked(invokeCommand).mockImplementation(async (name: string, body: unknown) => {
    if (name !== 'draw_picture') throw new Error(`unexpected ${name}`);
    if (!(sentBody(body as ArrayBuffer).header as { read?: boolean }).read) return drawReply();
    const bytes = typeof file === 'string' ? new TextEncoder().encode(file) : file;
    if (bytes[0] !== 0x89) return Uint8Array.from(new TextEncoder().encode('{"kind":"draw"}\n')).buffer;
    return new Uint8Array([...new TextEncoder().encode('{"kind":"bytes"}\n'), ...bytes]).buffer;
  });
}

async function settled() {
  await vi.waitFor(() => expect(document.querySelector('.image-placeholder')?.textContent).not.toBe('Loading image…'));
}

/** TINY_PNG stating 4,096² pixels: a bitmap the page does not decode itself. */
const LARGE_PNG = (() => {
  const bytes = Uint8Array.from(TINY_PNG);
  new DataView(bytes.buffer).setUint32(16, 4096);
  new DataView(bytes.buffer).setUint32(20, 4096);
  return bytes;
})();

it.each<[name: string, path: string, content: Uint8Array | string, drawn: boolean]>([
  ['a PNG', '/pictures/a.png', TINY_PNG, false],
  ['an SVG', 'pictures/a.SVG', SVG, true],
  // The bytes decide, not the name: SVG text in a .png is not a bitmap the page may decode.
  ['a .png file holding SVG text', '/pictures/b.png', SVG, true],
  ['a PNG too large for the page', '/pictures/c.png', LARGE_PNG, true],
])('a linked local file, %s, is read by the host, shown as it is only when a bitmap of bounded size, else drawn by the host from the file', async (_name, path, content, drawn) => {
  answering(content);
  render(<ImageView image={{ mode: 'link', path }} title="Pic" />);
  await settled();
  const draws = vi.mocked(invokeCommand).mock.calls.map(([name, body]) => [name, sentBody(body as ArrayBuffer)]);
  expect(draws[0]).toEqual(['draw_picture', { header: { id: expect.any(String), path, read: true }, bytes: '' }]);
  expect(draws.length).toBe(drawn ? 2 : 1);
  if (drawn) {
    expect(draws[1]).toEqual(['draw_picture', { header: { id: expect.any(String), box: { width: 300, height: 150 }, scale: 2, budget: 'first', priority: 1, path }, bytes: '' }]);
    expect([query('img').getAttribute('src'), query('img').getAttribute('srcset')]).toEqual([null, 'blob:fake 2x']);
  } else expect(query('img').getAttribute('src')).toBe('blob:fake');
});

it('shows the host\'s reason when a linked local file cannot be read', async () => {
  vi.mocked(invokeCommand).mockImplementation(() => Promise.reject('无法读取图片：No such file or directory'));
  render(<ImageView image={{ mode: 'link', path: '/pictures/missing.png' }} title="Pic" />);
  await vi.waitFor(() => expect(query('.image-placeholder').textContent).toContain('No such file or directory'));
  expect(vi.mocked(invokeCommand).mock.calls.length).toBe(1);
});

it('has the host fetch and draw a web picture: its address goes with no bytes', async () => {
  answering('');
  render(<ImageView image={{ mode: 'link', path: 'https://example.com/a.gif' }} title="Pic" />);
  await settled();
  const [[name, body]] = vi.mocked(invokeCommand).mock.calls;
  expect(name).toBe('draw_picture');
  expect(sentBody(body as ArrayBuffer)).toEqual({ header: { id: expect.any(String), box: { width: 300, height: 150 }, scale: 2, budget: 'first', priority: 1, url: 'https://example.com/a.gif' }, bytes: '' });
  expect(query('img').getAttribute('srcset')).toBe('blob:fake 2x');
});

it.each<[string, () => unknown]>([
  ['refuses to draw it', () => Promise.reject('无法显示图片')],
  ['answers something other than a drawing', async () => new TextEncoder().encode('{"width":0}\n').buffer],
])('shows that a picture cannot be displayed when the host %s, and the project keeps its reference', async (_name, reply) => {
  vi.mocked(invokeCommand).mockImplementation(reply as never);
  const image: ImageReference = { mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: Buffer.from(SVG).toString('base64') };
  render(<ImageView image={image} title="Pic" />);
  await vi.waitFor(() => expect(query('.image-placeholder').textContent).toBe('Unable to display image'));
  expect(URL.createObjectURL).not.toHaveBeenCalled();
});
