import { describe, expect, it } from 'vitest';
import type { Box } from '../../model/records';
import {
  alignmentGuide,
  computeDragGuides,
  gap,
  nearestReferences,
  snapAxis,
  spacingGuides,
  type SnapCandidate,
} from './geometry';

const box = (x: number, y: number, width = 100, height = 50): Box => ({ x, y, width, height });

describe('gap', () => {
  it.each([
    ['overlapping extents', box(0, 0), box(50, 0), 0],
    ['touching extents', box(0, 0), box(100, 0), 0],
    ['b to the right', box(0, 0), box(130, 0), 30],
    ['b to the left', box(130, 0), box(0, 0), 30],
  ])('%s', (_name, a, b, expected) => {
    expect(gap(a, b, 'x')).toBe(expected);
  });
});

describe('nearestReferences', () => {
  it('keeps references within the radius by gap distance, nearest first, ties in input order', () => {
    const dragged = box(0, 0);
    const far = box(100 + 181, 0);
    const edge = box(100 + 180, 0);
    const tieA = box(0, 50 + 20);
    const tieB = box(100 + 20, 0);
    const diagonal = box(100 + 120, 50 + 130); // sqrt(120² + 130²) ≈ 177
    expect(nearestReferences(dragged, [far, edge, tieA, diagonal, tieB], 180)).toEqual([tieA, tieB, diagonal, edge]);
  });

  it('keeps only the six nearest', () => {
    const references = [70, 10, 60, 20, 50, 30, 40].map((distance) => box(100 + distance, 0));
    const kept = nearestReferences(box(0, 0), references, 180).map((reference) => reference.x - 100);
    expect(kept).toEqual([10, 20, 30, 40, 50, 60]);
  });
});

describe('snapAxis', () => {
  it('moves the nearer of the box edges onto a reference edge, the start edge on a tie', () => {
    // Reference edges at 200 and 300. A box of width 60 at 296 puts its start 4 from 300.
    expect(snapAxis(box(296, 100, 60), [box(200, 0)], 'x', 6, false)).toEqual({ at: 300, offset: 4, crossGap: 50, anchor: 'edge' });
    // ... and one at 143 its end 3 from 200.
    expect(snapAxis(box(143, 100, 60), [box(200, 0)], 'x', 6, false)).toMatchObject({ at: 200, offset: -3 });
    // Equal widths: both reference edges move the box by -4; the start edge's candidate came first.
    expect(snapAxis(box(204, 100), [box(200, 0)], 'x', 6, false)).toMatchObject({ at: 200, offset: -4 });
  });

  it('ignores candidates beyond the snap distance', () => {
    expect(snapAxis(box(207, 100), [box(0, 0, 100, 50), box(200, 0, 1000, 50)], 'x', 6, false)).toBeUndefined();
  });

  it('prefers the reference nearer on the cross axis when two move the node equally far', () => {
    const farBelow = box(0, 400);
    const nearBelow = box(0, 100);
    expect(snapAxis(box(3, 0), [farBelow, nearBelow], 'x', 6, false)).toMatchObject({ offset: -3, crossGap: 50 });
  });

  it.each<[string, Box, SnapCandidate]>([
    // Reference [0, 100]: edges 0 and 100, centre 50; every candidate below moves the box 3 units.
    ['replaces an edge moving the same way', box(-3, 100, 100, 50), { at: 50, offset: 3, crossGap: 50, anchor: 'center' }],
    ['does not replace an edge moving the other way', box(-3, 100, 112, 50), { at: 0, offset: 3, crossGap: 50, anchor: 'edge' }],
  ])('a centre at the same distance and cross gap %s', (_name, dragged, expected) => {
    expect(snapAxis(dragged, [box(0, 0, 100, 50)], 'x', 6, true)).toEqual(expected);
  });

  it('snaps centres only when asked to', () => {
    const reference = box(0, 0, 100, 50); // centre 50
    const dragged = box(22, 100, 60, 50); // centre 52, edges far from 0 and 100
    expect(snapAxis(dragged, [reference], 'x', 6, true)).toEqual({ at: 50, offset: -2, crossGap: 50, anchor: 'center' });
    expect(snapAxis(dragged, [reference], 'x', 6, false)).toBeUndefined();
  });
});

describe('alignmentGuide', () => {
  it('spans the snapped box and every reference lined up with the snap position', () => {
    const snapped = box(200, 300);
    const above = box(200, 0); // start edge at 200
    const below = box(100, 600); // end edge at 200
    const aside = box(150, 900); // not lined up
    const guide = alignmentGuide(snapped, [above, below, aside], 'x', { at: 200, offset: 0, crossGap: 0, anchor: 'edge' });
    expect(guide).toEqual({ axis: 'y', at: 200, from: 0, to: 650, anchor: 'edge' });
  });

  it('extends a centre guide only over references centred there', () => {
    const snapped = box(0, 300); // centre 50
    const centred = box(25, 0, 50, 50); // centre 50
    const edgeOnly = box(50, 600); // start edge at 50, centre 100
    const guide = alignmentGuide(snapped, [centred, edgeOnly], 'x', { at: 50, offset: 0, crossGap: 0, anchor: 'center' });
    expect(guide).toEqual({ axis: 'y', at: 50, from: 0, to: 350, anchor: 'center' });
  });
});

describe('spacingGuides', () => {
  const left = box(0, 0, 100, 60);
  const right = box(300, 10, 100, 60);

  it('measures both gaps when the box sits midway between neighbours overlapping it', () => {
    expect(spacingGuides(box(150, 20, 100, 30), [left, right], 'x', 1)).toEqual([
      { axis: 'x', from: 100, to: 150, fromEdge: 60, toEdge: 50 },
      { axis: 'x', from: 250, to: 300, fromEdge: 50, toEdge: 70 },
    ]);
  });

  it.each([
    ['gaps differ by more than the tolerance', box(151.5, 20, 100, 30)],
    ['a gap of zero on one side', box(100, 20, 200, 30)],
    ['no overlap on the cross axis', box(150, 200, 100, 30)],
  ])('draws nothing with %s', (_name, dragged) => {
    expect(spacingGuides(dragged, [left, right], 'x', 1)).toEqual([]);
  });

  it('picks the nearest neighbour on each side, the larger overlap on equal gaps', () => {
    const small = box(0, 45, 100, 10); // overlap 5 with the box below
    const large = box(0, 20, 100, 60); // same gap, overlap 30
    const fartherRight = box(400, 20, 100, 30);
    const guides = spacingGuides(box(150, 20, 100, 30), [small, large, fartherRight, right], 'x', 1);
    expect(guides.map((guide) => [guide.from, guide.to, guide.fromEdge])).toEqual([
      [100, 150, 80],
      [250, 300, 50],
    ]);
  });
});

describe('computeDragGuides', () => {
  it('snaps within six screen pixels and reports the lined-up guide', () => {
    const guides = computeDragGuides(box(305, 0), [box(0, 0)], 1, true);
    expect(guides.offset).toEqual({ x: 0, y: 0 });
    const snapped = computeDragGuides(box(104, 80), [box(0, 0)], 1, true);
    expect(snapped.offset).toEqual({ x: -4, y: 0 });
    expect(snapped.alignment).toEqual([{ axis: 'y', at: 100, from: 0, to: 130, anchor: 'edge' }]);
    expect(snapped.spacing).toEqual([]);
  });

  it('divides the radius and snap distance by the zoom', () => {
    // Gap of 91 flow units: in range at zoom 1 (180 px), out of range at zoom 2 (90 flow units).
    const reference = box(0, 141, 100, 50);
    expect(computeDragGuides(box(2, 0), [reference], 1, false).offset.x).toBe(-2);
    expect(computeDragGuides(box(2, 0), [reference], 2, false).offset.x).toBe(0);
    // 4 flow units from an edge: within 6 px at zoom 1, beyond 3 flow units at zoom 2.
    const close = box(0, 60);
    expect(computeDragGuides(box(4, 0), [close], 1, false).offset.x).toBe(-4);
    expect(computeDragGuides(box(4, 0), [close], 2, false).offset.x).toBe(0);
  });

  it('measures spacing on the snapped box without moving it on that axis', () => {
    const left = box(0, 0, 100, 50);
    const right = box(300, 0, 100, 50);
    // Gaps of 50.5 and 49.5 count as equal within one screen pixel but move nothing on x.
    const guides = computeDragGuides(box(150.5, 3, 100, 50), [left, right], 1, true);
    expect(guides.offset).toEqual({ x: 0, y: -3 });
    // Every y candidate moves by -3; the right neighbour is nearer across, and its centre moves the same way as its edges.
    expect(guides.alignment).toEqual([{ axis: 'x', at: 25, from: 0, to: 400, anchor: 'center' }]);
    expect(guides.spacing.map((guide) => [guide.from, guide.to, guide.fromEdge, guide.toEdge])).toEqual([
      [100, 150.5, 50, 50],
      [250.5, 300, 50, 50],
    ]);
    // At zoom 4 the tolerance is a quarter unit: the same position shows no spacing.
    expect(computeDragGuides(box(150.5, 3, 100, 50), [left, right], 4, true).spacing).toEqual([]);
  });
});
