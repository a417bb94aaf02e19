import { describe, expect, it } from 'vitest';
import { trackAt, trackEdges, visibleTracks } from './tableWindow';
import { reorderMark, reorderTarget } from './portReorder';

describe('table window', () => {
  const edges = trackEdges([10, 20, 30, 40]);

  it('sums track sizes into edges', () => {
    expect([...edges]).toEqual([0, 10, 30, 60, 100]);
  });

  it.each([
    [-5, 0],
    [0, 0],
    [9.9, 0],
    [10, 1],
    [59, 2],
    [60, 3],
    [1000, 3],
  ])('finds the track containing %d', (position, track) => {
    expect(trackAt(edges, position)).toBe(track);
  });

  it('draws the visible tracks plus the overscan, clamped to the table', () => {
    const many = trackEdges(new Array(10_000).fill(32));
    expect(visibleTracks(many, 0, 100)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(visibleTracks(many, 32 * 5000 + 5, 64)).toEqual([4998, 4999, 5000, 5001, 5002, 5003, 5004]);
    expect(visibleTracks(many, 32 * 9999, 500)).toEqual([9997, 9998, 9999]);
  });

  it('keeps the edited and resized tracks drawn when they are out of view, ignoring invalid ones', () => {
    const many = trackEdges(new Array(10_000).fill(32));
    expect(visibleTracks(many, 0, 0, [9000, undefined, 1, -1, 10_000, 2.5])).toEqual([0, 1, 2, 9000]);
  });

  it('draws nothing for an empty axis', () => {
    expect(visibleTracks(trackEdges([]), 0, 100)).toEqual([]);
  });
});

describe('port reorder', () => {
  it.each([
    [1, 13, 28, 4, 1],
    [1, 15, 28, 4, 2],
    [1, -30, 28, 4, 0],
    [0, 500, 28, 4, 3],
    [3, -500, 28, 4, 0],
  ])('from %d moved %d px over %d px rows among %d goes to %d', (start, dy, height, count, target) => {
    expect(reorderTarget(start, dy, height, count)).toBe(target);
  });

  it('marks the dragged row and the target on the side it moves to', () => {
    expect([0, 1, 2, 3].map((index) => reorderMark(index, 1, 3))).toEqual([undefined, 'reorder-source', undefined, 'reorder-after']);
    expect([0, 1, 2].map((index) => reorderMark(index, 2, 0))).toEqual(['reorder-before', undefined, 'reorder-source']);
  });
});
