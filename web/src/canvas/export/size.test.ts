import { describe, expect, it } from 'vitest';
import { PNG_MAX_PIXELS, PNG_MAX_SIDE, exportSizeAt, fitsLimits, paddedBounds, planExportSize, type ExportBounds } from './size';

const box = (width: number, height: number): ExportBounds => ({ x: -16, y: -16, width, height });

describe('planExportSize', () => {
  it('uses scale 2 when it fits, with margins as a percentage of the scaled content', () => {
    expect(planExportSize(box(1000, 500), 8, 8)).toEqual({ width: 2320, height: 1160, scale: 2, marginX: 160, marginY: 80 });
  });

  it('gives exactly the scaled content with 0 % margins, and rounds margin halves up', () => {
    expect(planExportSize(box(333, 77), 0, 0)).toEqual({ width: 666, height: 154, scale: 2, marginX: 0, marginY: 0 });
    // 50 % of 5 pixels is 2.5: 3 on each side.
    expect(planExportSize(box(2.5, 2.5), 50, 10)).toMatchObject({ marginX: 3, marginY: 1, width: 11, height: 7 });
  });

  it.each([
    ['negative', -1, 8],
    ['not a number', Number.NaN, 8],
    ['infinite', 8, Number.POSITIVE_INFINITY],
    ['negative vertical', 8, -0.5],
  ])('gives nothing for a %s margin', (_label, horizontal, vertical) => {
    expect(planExportSize(box(1000, 500), horizontal, vertical)).toBeUndefined();
  });

  it.each([
    // [bounds, margins, the side or area the largest scale runs into]
    ['a wide canvas (side limit)', box(5000, 100), 0, { width: PNG_MAX_SIDE }],
    ['a tall canvas (side limit)', box(100, 20000), 0, { height: PNG_MAX_SIDE }],
    ['a square canvas (area limit)', box(3000, 3000), 0, { width: 4096, height: 4096 }],
  ])('takes the largest scale that fits for %s', (_label, bounds, margin, reached) => {
    const size = planExportSize(bounds, margin, margin)!;
    expect(size.scale).toBeLessThan(2);
    expect(fitsLimits(size)).toBe(true);
    expect(size).toMatchObject(reached);
  });

  it.each([
    [box(9000, 9000), 8, 8],
    [box(4000, 3000), 25, 3],
    [box(1000, 500), 400, 0],
    [box(123_456, 7), 1, 90],
  ])('keeps %o with margins %d/%d within the limits', (bounds, horizontal, vertical) => {
    const size = planExportSize(bounds, horizontal, vertical)!;
    expect(size.width).toBeLessThanOrEqual(PNG_MAX_SIDE);
    expect(size.height).toBeLessThanOrEqual(PNG_MAX_SIDE);
    expect(size.width * size.height).toBeLessThanOrEqual(PNG_MAX_PIXELS);
    expect(size.width).toBe(Math.ceil(bounds.width * size.scale) + 2 * size.marginX);
    // The largest such scale: any larger one breaks a limit.
    expect(fitsLimits(exportSizeAt(bounds, horizontal, vertical, size.scale * 1.0001))).toBe(false);
  });

  it('gives nothing when the margins alone break a limit even for a one-pixel image', () => {
    expect(planExportSize(box(1000, 500), 1_000_000, 8)).toBeUndefined();
  });
});

describe('paddedBounds', () => {
  it.each([
    ['whole edges', { minX: 0, minY: 0, maxX: 224, maxY: 90 }, { x: -16, y: -16, width: 256, height: 122 }],
    ['edges within 0.001 of a whole unit count as whole', { minX: 9.9995, minY: -0.0004, maxX: 20.0005, maxY: 30.0009 }, { x: -6, y: -16, width: 42, height: 62 }],
    ['fractional edges widen outwards', { minX: 10.4, minY: -3.2, maxX: 20.2, maxY: 5.5 }, { x: -6, y: -20, width: 43, height: 42 }],
  ])('%s', (_label, extent, bounds) => {
    expect(paddedBounds(extent)).toEqual(bounds);
  });
});
