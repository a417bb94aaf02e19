import { describe, expect, it, vi } from 'vitest';
import {
  dotDropRadius,
  nearestPath,
  pathsInRect,
  segmentCount,
  segmentMeetsRect,
  type Point,
  type SampledPath,
} from './hitGeometry';

/** A straight path sampled as the given polyline. */
function polyline(id: string, points: Point[]): SampledPath {
  const xs = points.map((point) => point.x);
  const ys = points.map((point) => point.y);
  return {
    id,
    box: { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) },
    sample: vi.fn((visit) => {
      for (let index = 1; index < points.length; index += 1) if (visit(points[index - 1], points[index])) return;
    }),
  };
}

describe('dotDropRadius and segmentCount', () => {
  it.each([
    [0.12, 8],
    [1, 12],
    [3, 30],
  ])('at zoom %d the radius is %d px', (zoom, radius) => {
    expect(dotDropRadius(24, zoom)).toBeCloseTo(radius);
  });

  it.each([
    [0, 1, 1],
    [60, 1, 10],
    [61, 1, 11],
    [60, 0.5, 5],
    [1_000_000, 3, 512],
  ])('a path %d long at zoom %d is sampled in %d segments', (length, zoom, count) => {
    expect(segmentCount(length, zoom)).toBe(count);
  });
});

describe('segmentMeetsRect', () => {
  const rect = { left: 10, top: 10, right: 20, bottom: 20 };
  it.each([
    ['crossing', { x: 0, y: 15 }, { x: 30, y: 15 }, true],
    ['inside', { x: 12, y: 12 }, { x: 18, y: 18 }, true],
    ['touching a corner', { x: 0, y: 0 }, { x: 10, y: 10 }, true],
    ['passing beside', { x: 0, y: 0 }, { x: 30, y: 5 }, false],
    ['diagonal missing the corner', { x: 0, y: 25 }, { x: 5, y: 0 }, false],
    ['vertical outside the slab', { x: 25, y: 0 }, { x: 25, y: 30 }, false],
    ['vertical inside the slab', { x: 15, y: 0 }, { x: 15, y: 30 }, true],
    ['stopping short', { x: 0, y: 15 }, { x: 9, y: 15 }, false],
    ['a point inside', { x: 15, y: 15 }, { x: 15, y: 15 }, true],
  ])('%s', (_name, from, to, expected) => {
    expect(segmentMeetsRect(from, to, rect)).toBe(expected);
  });
});

describe('nearestPath', () => {
  it('picks the nearer of two crossing wires', () => {
    const horizontal = polyline('h', [{ x: 0, y: 100 }, { x: 200, y: 100 }]);
    const vertical = polyline('v', [{ x: 103, y: 0 }, { x: 103, y: 200 }]);
    expect(nearestPath([horizontal, vertical], { x: 101, y: 98 }, 12)).toBe('h');
    expect(nearestPath([horizontal, vertical], { x: 102, y: 96 }, 12)).toBe('v');
  });

  it('keeps the first wire at an equal distance and takes one exactly at the radius', () => {
    const above = polyline('above', [{ x: 0, y: 90 }, { x: 200, y: 90 }]);
    const below = polyline('below', [{ x: 0, y: 110 }, { x: 200, y: 110 }]);
    expect(nearestPath([above, below], { x: 100, y: 100 }, 10)).toBe('above');
    expect(nearestPath([above, below], { x: 100, y: 100 }, 9.9)).toBeUndefined();
  });

  it('skips wires whose box misses the search square and stops at an exact hit', () => {
    const far = polyline('far', [{ x: 500, y: 500 }, { x: 600, y: 500 }]);
    const exact = polyline('exact', [{ x: 0, y: 0 }, { x: 10, y: 0 }]);
    const later = polyline('later', [{ x: 0, y: 1 }, { x: 10, y: 1 }]);
    expect(nearestPath([far, exact, later], { x: 5, y: 0 }, 8)).toBe('exact');
    expect(far.sample).not.toHaveBeenCalled();
    expect(later.sample).not.toHaveBeenCalled();
  });
});

describe('pathsInRect', () => {
  it('takes each wire once when one of its lanes crosses', () => {
    const paths = [
      polyline('w', [{ x: 0, y: 0 }, { x: 100, y: 0 }]),
      polyline('w', [{ x: 0, y: 11 }, { x: 100, y: 11 }]),
      polyline('x', [{ x: 0, y: 0 }, { x: 40, y: 60 }, { x: 100, y: 60 }]),
      polyline('y', [{ x: 0, y: 200 }, { x: 100, y: 200 }]),
    ];
    expect([...pathsInRect(paths, { left: 45, top: -5, right: 55, bottom: 15 })]).toEqual(['w']);
    expect(paths[1].sample).not.toHaveBeenCalled();
    expect([...pathsInRect(paths, { left: 20, top: 20, right: 40, bottom: 40 })]).toEqual(['x']);
  });
});
