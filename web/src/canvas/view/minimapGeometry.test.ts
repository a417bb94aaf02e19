import { describe, expect, it } from 'vitest';
import { boundsOfBoxes } from '../../editing/view';
import { MINIMAP_PARTIAL_LIMIT, bitmapPlacement, boxPixels, changedPixels, maskPath, meetsPixels, minimapColors, minimapView, mixColor } from './minimapGeometry';

describe('minimapView', () => {
  const size = { width: 166, height: 106 };

  it('shows the nodes and the view at the minimap aspect ratio with a five-pixel margin', () => {
    const nodes = { x: 0, y: 0, width: 1660, height: 500 };
    const view = { x: 100, y: 100, width: 400, height: 300 };
    const shown = minimapView(nodes, view, size);
    expect(shown.scale).toBe(10);
    expect(shown).toMatchObject({ x: -50, width: 1760 });
    expect(shown.height).toBeCloseTo(1160);
    expect(shown.y).toBeCloseTo(-(1060 - 500) / 2 - 50);
  });

  it('takes in a view that reaches beyond the nodes, and shows the view alone without nodes', () => {
    const view = { x: -1000, y: 0, width: 1660, height: 100 };
    expect(minimapView({ x: 0, y: 0, width: 166, height: 106 }, view, size).x).toBe(-1000 - 50);
    expect(minimapView(undefined, view, size).scale).toBe(10);
  });
});

describe('bitmapPlacement', () => {
  const painted = { x: -50, y: -20, width: 1760, height: 1160, scale: 10 };
  it.each([
    ['the same area', painted],
    ['an area moved', { ...painted, x: 150, y: -320 }],
    ['a wider area (a view beyond the nodes)', { x: -900, y: -400, width: 3520, height: 2320, scale: 20 }],
    ['a narrower area', { x: 10, y: 30, width: 880, height: 580, scale: 5 }],
  ])('puts a point of the painted bitmap where %s shows it', (_, shown) => {
    const placement = bitmapPlacement(painted, shown);
    for (const point of [{ x: 0, y: 0 }, { x: 1234, y: -56 }, { x: -50, y: 1140 }]) {
      // Minimap pixels of a canvas point, in the painted bitmap and in the shown area.
      const inBitmap = { x: (point.x - painted.x) / painted.scale, y: (point.y - painted.y) / painted.scale };
      const wanted = { x: (point.x - shown.x) / shown.scale, y: (point.y - shown.y) / shown.scale };
      expect(placement.x + inBitmap.x * placement.scale).toBeCloseTo(wanted.x, 9);
      expect(placement.y + inBitmap.y * placement.scale).toBeCloseTo(wanted.y, 9);
    }
  });

  it('leaves a bitmap of the same area where it is', () => {
    expect(bitmapPlacement(painted, painted)).toEqual({ x: 0, y: 0, scale: 1 });
  });
});

describe('minimap pieces', () => {
  it('bounds boxes, or nothing', () => {
    expect(boundsOfBoxes([{ x: 10, y: 0, width: 5, height: 5 }, { x: -5, y: 20, width: 5, height: 5 }])).toEqual({ x: -5, y: 0, width: 20, height: 25 });
    expect(boundsOfBoxes([])).toBeUndefined();
  });

  it('cuts the view out of the shade', () => {
    const path = maskPath({ x: 0, y: 0, width: 100, height: 50, scale: 1 }, { x: 10, y: 10, width: 20, height: 10 });
    expect(path).toBe('M-5,-5h110v60h-110z M10,10h20v10h-20z');
  });

  it.each([
    ['#7faaf5', 22, '#17232b', '#2e4157'],
    ['#7faaf5', 100, '#17232b', '#7faaf5'],
    ['#FFFFFF', 50, '#000000', '#808080'],
    ['red', 50, '#000000', 'red'],
  ])('mixes %s at %i percent over %s', (color, share, base, expected) => {
    expect(mixColor(color, share, base)).toBe(expected);
  });
});

describe('minimapColors', () => {
  it('mixes frame colours and keeps task colours', () => {
    expect(minimapColors('frame', '#7faaf5')).toEqual({ fill: '#2e4157', stroke: mixColor('#7faaf5', 55, '#17232b') });
    expect(minimapColors('task', '#eeb76b')).toEqual({ fill: '#eeb76b', stroke: '#eeb76b' });
  });
});

describe('minimap repaint regions', () => {
  const shown = { x: -50, y: -50, width: 1760, height: 1160, scale: 10 };
  const box = (x: number, y: number) => ({ x, y, width: 224, height: 100 });
  const boxes = Array.from({ length: 20 }, (_, index) => box(index * 280, 0));
  const same = (a: { x: number; y: number }, b: { x: number; y: number }) => a.x === b.x && a.y === b.y;
  const inside = (outer: { x: number; y: number; width: number; height: number }, inner: typeof outer) =>
    inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;

  it('covers a box, its outline and its smoothed edge in whole pixels, and meets exactly the rectangles it overlaps', () => {
    const pixels = boxPixels(box(0, 0), shown, 2, 2);
    expect(pixels).toEqual({ x: 8, y: 8, width: 48, height: 24 });
    for (const [rect, meets] of [
      [{ x: 55, y: 10, width: 5, height: 5 }, true],
      [{ x: 56, y: 10, width: 5, height: 5 }, false],
      [{ x: 0, y: 0, width: 9, height: 9 }, true],
      [{ x: 0, y: 0, width: 8, height: 40 }, false],
    ] as const) {
      expect(meetsPixels(box(0, 0), rect, shown, 2, 2)).toBe(meets);
    }
  });

  it.each<[string, (list: typeof boxes) => typeof boxes, number | undefined]>([
    ['nothing for equal boxes', (list) => list.map((item) => ({ ...item })), 0],
    ['where a moved box was and is', (list) => list.map((item, index) => (index === 3 ? box(item.x + 7, item.y + 5) : item)), 2],
    ['the whole bitmap for a box more or less', (list) => list.slice(1), undefined],
    ['the whole bitmap when many boxes moved', (list) => list.map((item, index) => (index <= MINIMAP_PARTIAL_LIMIT ? box(item.x, item.y + 9) : item)), undefined],
  ])('repaints %s', (_name, edit, count) => {
    const next = edit(boxes);
    const rects = changedPixels(boxes, next, same, shown, 1, 2);
    expect(rects?.length).toBe(count);
    if (count === 2) {
      expect(inside(rects![0], boxPixels(boxes[3], shown, 1, 2))).toBe(true);
      expect(inside(rects![1], boxPixels(next[3], shown, 1, 2))).toBe(true);
    }
  });
});
