import { describe, expect, it } from 'vitest';
import limits from '../../../../config/pictures.json';
import { bitmapSize, shownSize } from './fit';
import { cancelBody, drawFailureOf, drawingId, drawnPictureOf, drawRequestBody } from './hostDrawer';
import type { DrawFailure } from './types';
import { wantedScale } from './shown';

describe('the size a drawn picture takes', () => {
  it.each([
    ['fits the room: kept', { width: 40, height: 20 }, { width: 200, height: 150 }, { width: 40, height: 20 }],
    ['wider than the room: shrunk to its width', { width: 400, height: 100 }, { width: 200, height: 150 }, { width: 200, height: 50 }],
    ['taller than the room: shrunk to its height', { width: 100, height: 600 }, { width: 200, height: 150 }, { width: 25, height: 150 }],
  ])('a picture that %s', (_name, own, box, shown) => {
    expect(shownSize(own, box)).toEqual(shown);
  });

  it.each([
    ['at the scale asked', { width: 40, height: 20 }, 2, { width: 80, height: 40 }],
    ['never below one pixel', { width: 0.1, height: 300 }, 1, { width: 1, height: 300 }],
    ['capped a side', { width: 10_000, height: 10 }, 2, { width: limits.drawMaxSide, height: 4 }],
    ['capped in area', { width: 3000, height: 3000 }, 2, { width: Math.floor(Math.sqrt(limits.drawMaxPixels)), height: Math.floor(Math.sqrt(limits.drawMaxPixels)) }],
  ])('a bitmap %s', (_name, shown, scale, size) => {
    const bitmap = bitmapSize(shown, scale);
    expect(bitmap).toEqual(size);
    expect(bitmap.width * bitmap.height).toBeLessThanOrEqual(limits.drawMaxPixels);
  });
});

describe('the pixels a card asks for', () => {
  it.each([
    [0.3, 2],
    [2, 2],
    [2.1, 2 ** 1.5],
    [3, 4],
    [Number.NaN, 2],
  ])('at a screen scale of %s: %s per CSS pixel, in steps of √2 from the export\'s 2', (screen, wanted) => {
    expect(wantedScale(screen)).toBeCloseTo(wanted, 9);
  });
});

describe('the host drawer\'s messages', () => {
  it('sends a header line and the bytes, or the address alone', () => {
    const text = (body: ArrayBuffer) => new TextDecoder().decode(body);
    expect(text(drawRequestBody({ source: { bytes: new TextEncoder().encode('<svg/>'), type: 'image/svg+xml' }, box: { width: 10, height: 5 }, scale: 2, budget: 'first', priority: 1 }, 'd1'))).toBe(
      '{"id":"d1","box":{"width":10,"height":5},"scale":2,"budget":"first","priority":1}\n<svg/>',
    );
    expect(text(drawRequestBody({ source: { url: 'https://a.test/p.svg' }, box: { width: 10, height: 5 }, scale: 4 }, 'd2'))).toBe(
      '{"id":"d2","box":{"width":10,"height":5},"scale":4,"budget":"full","priority":0,"url":"https://a.test/p.svg"}\n',
    );
    expect(text(cancelBody(['d1', 'd2']))).toBe('{"cancel":["d1","d2"]}\n');
  });

  it('names each drawing anew, within the characters the host takes', () => {
    const ids = new Set(Array.from({ length: 50 }, drawingId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9_-]{1,64}$/);
  });

  it.each<[unknown, DrawFailure]>([
    ['picture:over-budget', 'over-budget'],
    ['picture:backstop', 'backstop'],
    ['picture:cancelled', 'cancelled'],
    ['无法显示图片', 'failed'],
    ['something else', 'failed'],
    [new Error('picture:backstop'), 'backstop'],
  ])('takes the rejection %s for %s', (error, reason) => {
    expect(drawFailureOf(error).reason).toBe(reason);
  });

  it.each([
    ['no line', 'PNG'],
    ['no size', '{}\nPNG'],
    ['a size of 0', '{"width":0,"height":5}\nPNG'],
    ['a size that is text', '{"width":"5","height":5}\nPNG'],
  ])('refuses an answer with %s', (_name, reply) => {
    expect(() => drawnPictureOf(new TextEncoder().encode(reply).buffer)).toThrow();
  });

  it.each([
    ['at the last byte scanned', 0, true],
    ['past the bytes scanned', 1, false],
  ])('finds the line feed of a header padded to end %s, as the host checks it', (_name, past, read) => {
    const header = '{"width":4,"height":2}';
    const padded = header + ' '.repeat(limits.drawReplyHeaderBytes - 1 - header.length + past);
    const answer = () => drawnPictureOf(new TextEncoder().encode(`${padded}\nPNG`).buffer);
    if (read) expect(answer().width).toBe(4);
    else expect(answer).toThrow();
  });

  it('reads the size and keeps the PNG after the line', async () => {
    const drawn = drawnPictureOf(new TextEncoder().encode('{"width":40.5,"height":20}\nPNGDATA').buffer);
    expect([drawn.width, drawn.height, await drawn.png.text(), drawn.png.type]).toEqual([40.5, 20, 'PNGDATA', 'image/png']);
  });
});
