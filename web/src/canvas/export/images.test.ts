// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Drawer } from '../pictures/types';
import { IMAGE_FETCH_TIMEOUT_MS, inlineExportImages, needsInlining } from './images';

const PAGE = 'http://localhost:3000';

/** A 1 x 1 PNG, which the engine may decode itself. */
const TINY_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"/>';

/** Just what the pipeline reads of a fetch reply. */
const reply = (status: number, type = 'image/png', body: string | Uint8Array = TINY_PNG) =>
  ({ ok: status >= 200 && status < 300, status, blob: async () => new Blob([body as BlobPart], { type }) }) as Response;

/** A drawer that answers a PNG 80 pixels wide for a picture 40 wide, or fails. */
const drawer = (fails = false) =>
  vi.fn<Drawer>(async () => {
    if (fails) throw new Error('past a limit');
    const head = new Uint8Array(24);
    new DataView(head.buffer).setUint32(16, 80);
    return { png: new Blob([head], { type: 'image/png' }), width: 40, height: 20 };
  });

describe('needsInlining', () => {
  it.each([
    ['https://images.example/a.png', true],
    ['http://localhost.example/a.png', true],
    ['HTTPS://images.example/a.png', true],
    ['http://localhost:3001/a.png', true],
    [`${PAGE}/a.png`, false],
    ['data:image/png;base64,AAAA', false],
    ['blob:http://localhost:3000/1234', false],
    ['file:///home/a.png', false],
    ['http://', false],
  ])('%s -> %s', (source, expected) => {
    expect(needsInlining(source, PAGE)).toBe(expected);
  });
});

describe('inlineExportImages', () => {
  const fetchImage = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
  let created = 0;

  beforeEach(() => {
    created = 0;
    fetchImage.mockReset();
    vi.stubGlobal('fetch', fetchImage);
    // A body that is no image yields an object URL the fake decoder refuses.
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => `blob:${PAGE}/${(created += 1)}${(blob as Blob).type === 'text/html' ? '-broken' : ''}`);
    // Decoding fails for anything whose source says so; jsdom has no decoder.
    HTMLImageElement.prototype.decode = function decode(this: HTMLImageElement) {
      return this.src.includes('broken') ? Promise.reject(new Error('cannot decode')) : Promise.resolve();
    };
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  function container(...sources: string[]): HTMLElement {
    const root = document.createElement('div');
    for (const source of sources) {
      const body = document.createElement('div');
      body.className = 'image-node-body';
      const image = document.createElement('img');
      image.src = source;
      body.append(image);
      root.append(body);
    }
    return root;
  }

  const shown = (root: HTMLElement) =>
    [...root.querySelectorAll('.image-node-body > *')].map((element) =>
      element instanceof HTMLImageElement ? (element.getAttribute('src') ?? element.getAttribute('srcset')) : `${element.className}: ${element.textContent}`,
    );

  it('inlines web images from other origins and only decodes the rest', async () => {
    fetchImage.mockResolvedValue(reply(200));
    const root = container('https://images.example/a.png', `${PAGE}/same.png`, 'data:image/png;base64,AAAA', `blob:${PAGE}/local`);
    const urls: string[] = [];
    await inlineExportImages(root, urls);
    expect(fetchImage).toHaveBeenCalledTimes(1);
    expect(fetchImage.mock.calls[0][0]).toBe('https://images.example/a.png');
    expect(fetchImage.mock.calls[0][1]).toMatchObject({ referrerPolicy: 'no-referrer' });
    expect(urls).toEqual([`blob:${PAGE}/1`]);
    expect(shown(root)).toEqual([`blob:${PAGE}/1`, `${PAGE}/same.png`, 'data:image/png;base64,AAAA', `blob:${PAGE}/local`]);
  });

  it('has a web SVG drawn by the drawer, and shows its bitmap at the picture\'s own size', async () => {
    fetchImage.mockResolvedValue(reply(200, 'image/svg+xml', SVG));
    const root = container('https://images.example/a.svg');
    const draw = drawer();
    const urls: string[] = [];
    await inlineExportImages(root, urls, draw);
    expect(draw.mock.calls[0][0].source).toMatchObject({ type: 'image/svg+xml' });
    expect(urls).toEqual([`blob:${PAGE}/1`]);
    expect(shown(root)).toEqual([`blob:${PAGE}/1 2x`]);
  });

  it.each<[string, () => Promise<Response>]>([
    ['refuses the request', () => Promise.resolve(reply(403))],
    ['cannot be reached (or sends no CORS permission)', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['sends a PNG that does not decode', () => Promise.resolve(reply(200, 'text/html'))],
    ['sends a picture whose drawing fails or runs past a limit', () => Promise.resolve(reply(200, 'image/svg+xml', SVG))],
  ])('replaces an image whose server %s with the placeholder and goes on', async (_label, answer) => {
    fetchImage.mockImplementation(answer);
    const root = container('https://images.example/a.png', 'data:image/png;base64,AAAA');
    await inlineExportImages(root, [], drawer(true));
    expect(shown(root)).toEqual(['image-placeholder: Image unavailable for export', 'data:image/png;base64,AAAA']);
  });

  it('gives up on an image that does not arrive in time', async () => {
    vi.useFakeTimers();
    fetchImage.mockImplementation(
      (_url, init) => new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
    );
    const root = container('https://slow.example/a.png');
    const done = inlineExportImages(root, []);
    await vi.advanceTimersByTimeAsync(IMAGE_FETCH_TIMEOUT_MS - 1);
    expect(root.querySelector('img')).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(shown(root)).toEqual(['image-placeholder: Image unavailable for export']);
  });

  it('leaves images outside image node bodies alone', async () => {
    const root = container();
    root.innerHTML = '<div class="task-heading"><img src="https://images.example/icon.png"></div>';
    await inlineExportImages(root, []);
    expect(fetchImage).not.toHaveBeenCalled();
    expect(root.querySelector('img')?.getAttribute('src')).toBe('https://images.example/icon.png');
  });
});
