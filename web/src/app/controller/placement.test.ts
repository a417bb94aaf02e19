import { describe, expect, it } from 'vitest';
import { chooseSpot, recentreFor, spotCandidates, stackedCentres } from './placement';

const size = { width: 224, height: 88 };
const centre = { x: 100, y: 100 };

describe('spots for a new node', () => {
  it('tries centre, right, left, then the rows below and above', () => {
    const spots = spotCandidates(centre, size);
    expect(spots).toHaveLength(15);
    expect(spots.slice(0, 4)).toEqual([
      { x: 100, y: 100 },
      { x: 356, y: 100 },
      { x: -156, y: 100 },
      { x: 100, y: 218 },
    ]);
    expect(spots[6]).toEqual({ x: 100, y: -18 });
    expect(spots[14]).toEqual({ x: -156, y: -136 });
  });

  it('places three nodes at the centre, to its right, then to its left', () => {
    const placed: { x: number; y: number; width: number; height: number }[] = [];
    for (let i = 0; i < 3; i += 1) placed.push({ ...chooseSpot(centre, size, placed), ...size });
    expect(placed.map(({ x, y }) => ({ x, y }))).toEqual([
      { x: 100, y: 100 },
      { x: 356, y: 100 },
      { x: -156, y: 100 },
    ]);
  });

  it('needs more than 16 px of clearance', () => {
    // An obstacle exactly 16 px right of the centre spot still blocks it.
    expect(chooseSpot(centre, size, [{ x: 340, y: 100, width: 10, height: 10 }])).not.toEqual(centre);
    expect(chooseSpot(centre, size, [{ x: 341, y: 100, width: 10, height: 10 }])).toEqual(centre);
  });

  it('shifts 28 px off the centre when every spot is taken', () => {
    expect(chooseSpot(centre, size, [{ x: -1000, y: -1000, width: 3000, height: 3000 }])).toEqual({ x: 128, y: 128 });
  });
});

describe('following a placed node', () => {
  const stage = { width: 800, height: 600 };
  it.each([
    ['well inside', { x: 100, y: 100 }, 1, false, undefined],
    ['too close to the top', { x: 100, y: 50 }, 1, false, { centre: { x: 212, y: 94 }, zoom: 1 }],
    ['too close to the bottom', { x: 100, y: 480 }, 1, false, { centre: { x: 212, y: 524 }, zoom: 1 }],
    ['beyond the right edge', { x: 900, y: 100 }, 1, false, { centre: { x: 1012, y: 144 }, zoom: 1 }],
    ['compact at a low zoom', { x: 100, y: 100 }, 0.5, true, { centre: { x: 212, y: 144 }, zoom: 0.75 }],
    ['compact at a high zoom', { x: 100, y: 100 }, 1.5, true, { centre: { x: 212, y: 144 }, zoom: 1.5 }],
  ])('%s', (_name, position, zoom, compact, expected) => {
    expect(recentreFor({ x: 0, y: 0, zoom }, stage, position, size, compact)).toEqual(expected);
  });
});

describe('stacked drops', () => {
  it('keeps 28 px between nodes of different heights', () => {
    const heights = [40, 200, 88];
    const centres = stackedCentres({ x: 10, y: 0 }, heights);
    expect(centres.map((c) => c.x)).toEqual([10, 10, 10]);
    for (let i = 1; i < heights.length; i += 1) {
      const previousBottom = centres[i - 1].y + heights[i - 1] / 2;
      const top = centres[i].y - heights[i] / 2;
      expect(top - previousBottom).toBe(28);
    }
  });
});
