import { describe, expect, it } from 'vitest';
import { NO_REACH, overlapping, placementOf, shadowReach } from './stamps';

describe('stamps of repeated cards', () => {
  it.each([
    [10, 20, { x: 10, y: 20, phaseX: 0, phaseY: 0 }],
    [10.3, 20.6, { x: 10, y: 20, phaseX: 0.25, phaseY: 0.5 }],
    // Within an eighth of the next pixel: drawn from that pixel's copy.
    [10.9, 20.95, { x: 11, y: 21, phaseX: 0, phaseY: 0 }],
  ])('places a box at (%d, %d) on the pixel grid to a quarter pixel', (x, y, placement) => {
    expect(placementOf(x, y)).toEqual(placement);
  });

  it.each([
    ['none', NO_REACH],
    ['rgba(0, 0, 0, 0.4) 0px 6px 18px 0px', { left: 18, top: 12, right: 18, bottom: 24 }],
    ['rgb(0, 0, 0) -4px 0px 2px 1px, rgba(0, 0, 0, 0.2) 0px 0px 0px 2px inset', { left: 7, top: 3, right: 0, bottom: 3 }],
  ])('finds how far the shadows %s reach past each side', (shadow, reach) => {
    expect(shadowReach(shadow)).toEqual(reach);
  });

  it("finds the cards whose box or shadow lies over another card's box", () => {
    const box = (left: number, top: number) => ({ left, top, right: left + 100, bottom: top + 50 });
    const shadow = { left: 10, top: 5, right: 10, bottom: 20 };
    // 0 and 1: shadows overlap each other only; 2 and 3: 2's shadow reaches 3's box; 4 apart.
    const boxes = [box(0, 0), box(0, 70), box(300, 0), box(300, 65), box(600, 600)];
    expect([...overlapping(boxes, boxes.map(() => shadow))].sort()).toEqual([2, 3]);
  });
});
