// @vitest-environment jsdom
// The image card on the desktop, where the host answers a linked file's bytes
// and draws every picture the page may not decode itself.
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

function answering(file: Uint8Array | string) {
  vi.mocked(invokeCommand).mockImplementation(async (name: string) => {
    // A linked file's bytes arrive as the list of byte values they may also come as.
    if (name === 'read_image_path') return [...(typeof file === 'string' ? new TextEncoder().encode(file) : file)];
    if (name === 'draw_picture') return drawReply();
    throw new Error(`unexpected ${name}`);
  });
}

async function settled() {
  await vi.waitFor(() => expect(document.querySelector('.image-placeholder')?.textContent).not.toBe('Loading image…'));
}

it.each<[name: string, path: string, content: Uint8Array | string, drawn: boolean]>([
  ['a PNG', '/pictures/a.png', TINY_PNG, false],
  ['an SVG', 'pictures/a.SVG', SVG, true],
  // The bytes decide, not the name: SVG text in a .png is not a bitmap the page may decode.
  ['a .png file holding SVG text', '/pictures/b.png', SVG, true],
])('a linked local file, %s, is shown as it is only when it is a bitmap of bounded size', async (_name, path, content, drawn) => {
  answering(content);
  render(<ImageView image={{ mode: 'link', path }} title="Pic" />);
  await settled();
  expect(invokeCommand).toHaveBeenCalledWith('read_image_path', { target: path, projectPath: undefined });
  const draws = vi.mocked(invokeCommand).mock.calls.filter(([name]) => name === 'draw_picture');
  expect(draws.length).toBe(drawn ? 1 : 0);
  if (drawn) {
    expect(sentBody(draws[0][1] as ArrayBuffer)).toEqual({ header: { id: expect.any(String), box: { width: 300, height: 150 }, scale: 2, budget: 'first', priority: 1 }, bytes: typeof content === 'string' ? content : '' });
    expect([query('img').getAttribute('src'), query('img').getAttribute('srcset')]).toEqual([null, 'blob:fake 2x']);
  } else expect(query('img').getAttribute('src')).toBe('blob:fake');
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
