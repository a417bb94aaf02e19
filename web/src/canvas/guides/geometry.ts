// Snapping a dragged box to the edges and centres of its neighbours, and the
// guide lines that explain the snap. All values are flow units; thresholds
// arrive in screen pixels and are divided by the zoom by the caller
// (`computeDragGuides` does it for the whole computation).
import type { Box, Position } from '../../model/records';

export const SNAP_DISTANCE = 6;
export const GUIDE_RADIUS = 180;
export const GUIDE_REFERENCE_LIMIT = 6;
export const SPACING_TOLERANCE = 1;
export const GUIDE_EPSILON = 0.001;

export type Axis = 'x' | 'y';
export type GuideAnchor = 'edge' | 'center';

export interface AlignmentGuide {
  /** Direction the line runs: "x" is a horizontal line, "y" a vertical one. */
  axis: Axis;
  /** Position of the line on the other axis. */
  at: number;
  from: number;
  to: number;
  anchor: GuideAnchor;
}

export interface SpacingGuide {
  /** Measuring direction. */
  axis: Axis;
  from: number;
  to: number;
  /** Far cross-axis edges of the two boxes bounding the gap. */
  fromEdge: number;
  toEdge: number;
}

export interface DragGuides {
  offset: Position;
  alignment: AlignmentGuide[];
  spacing: SpacingGuide[];
}

export interface SnapCandidate {
  at: number;
  offset: number;
  crossGap: number;
  anchor: GuideAnchor;
}

export const crossAxis = (axis: Axis): Axis => (axis === 'x' ? 'y' : 'x');
const start = (box: Box, axis: Axis): number => (axis === 'x' ? box.x : box.y);
const size = (box: Box, axis: Axis): number => (axis === 'x' ? box.width : box.height);
const end = (box: Box, axis: Axis): number => start(box, axis) + size(box, axis);
const centre = (box: Box, axis: Axis): number => start(box, axis) + size(box, axis) / 2;
const near = (a: number, b: number): boolean => Math.abs(a - b) <= GUIDE_EPSILON;

/** Distance between two boxes' extents on one axis; 0 when they overlap there. */
export function gap(a: Box, b: Box, axis: Axis): number {
  return Math.max(0, start(a, axis) - end(b, axis), start(b, axis) - end(a, axis));
}

/** The nearest references within `radius` (by gap distance), at most `GUIDE_REFERENCE_LIMIT`, nearest first. */
export function nearestReferences(box: Box, references: readonly Box[], radius: number): Box[] {
  const limit = radius * radius;
  const inRange: { box: Box; distance: number; order: number }[] = [];
  references.forEach((reference, order) => {
    const gx = gap(box, reference, 'x');
    const gy = gap(box, reference, 'y');
    const distance = gx * gx + gy * gy;
    if (distance <= limit) inRange.push({ box: reference, distance, order });
  });
  inRange.sort((a, b) => a.distance - b.distance || a.order - b.order);
  return inRange.slice(0, GUIDE_REFERENCE_LIMIT).map((entry) => entry.box);
}

function better(candidate: SnapCandidate, best: SnapCandidate): boolean {
  const distance = Math.abs(candidate.offset);
  const bestDistance = Math.abs(best.offset);
  if (distance < bestDistance - GUIDE_EPSILON) return true;
  if (!near(distance, bestDistance)) return false;
  if (candidate.crossGap < best.crossGap - GUIDE_EPSILON) return true;
  // A centre replaces an edge only when both move the node the same way.
  return (
    near(candidate.crossGap, best.crossGap) &&
    candidate.anchor === 'center' &&
    best.anchor === 'edge' &&
    near(candidate.offset, best.offset)
  );
}

/** The best snap of the box on one axis, or undefined when nothing lies within `snapDistance`. */
export function snapAxis(
  box: Box,
  references: readonly Box[],
  axis: Axis,
  snapDistance: number,
  centres: boolean,
): SnapCandidate | undefined {
  const cross = crossAxis(axis);
  let best: SnapCandidate | undefined;
  const consider = (candidate: SnapCandidate) => {
    if (Math.abs(candidate.offset) > snapDistance) return;
    if (!best || better(candidate, best)) best = candidate;
  };
  for (const reference of references) {
    const crossGap = gap(box, reference, cross);
    for (const edge of [start(reference, axis), end(reference, axis)]) {
      const toStart = edge - start(box, axis);
      const toEnd = edge - end(box, axis);
      const offset = Math.abs(toStart) <= Math.abs(toEnd) ? toStart : toEnd;
      consider({ at: edge, offset, crossGap, anchor: 'edge' });
    }
    if (centres) {
      const at = centre(reference, axis);
      consider({ at, offset: at - centre(box, axis), crossGap, anchor: 'center' });
    }
  }
  return best;
}

/** The line through `candidate.at`, spanning the snapped box and every reference lined up with it. */
export function alignmentGuide(snapped: Box, references: readonly Box[], axis: Axis, candidate: SnapCandidate): AlignmentGuide {
  const cross = crossAxis(axis);
  let from = start(snapped, cross);
  let to = end(snapped, cross);
  for (const reference of references) {
    const linedUp =
      candidate.anchor === 'center'
        ? near(centre(reference, axis), candidate.at)
        : near(start(reference, axis), candidate.at) || near(end(reference, axis), candidate.at);
    if (!linedUp) continue;
    from = Math.min(from, start(reference, cross));
    to = Math.max(to, end(reference, cross));
  }
  return { axis: cross, at: candidate.at, from, to, anchor: candidate.anchor };
}

interface Neighbour {
  box: Box;
  gap: number;
  overlap: number;
}

/** Two measures when the box sits midway between neighbours on `axis`; none otherwise. Never moves the box. */
export function spacingGuides(snapped: Box, references: readonly Box[], axis: Axis, tolerance: number): SpacingGuide[] {
  const cross = crossAxis(axis);
  let before: Neighbour | undefined;
  let after: Neighbour | undefined;
  const pick = (current: Neighbour | undefined, next: Neighbour): Neighbour | undefined => {
    if (next.gap < 0) return current;
    if (!current) return next;
    if (next.gap < current.gap - GUIDE_EPSILON) return next;
    if (near(next.gap, current.gap) && next.overlap > current.overlap) return next;
    return current;
  };
  for (const reference of references) {
    const overlap = Math.min(end(snapped, cross), end(reference, cross)) - Math.max(start(snapped, cross), start(reference, cross));
    if (overlap <= 0) continue;
    before = pick(before, { box: reference, gap: start(snapped, axis) - end(reference, axis), overlap });
    after = pick(after, { box: reference, gap: start(reference, axis) - end(snapped, axis), overlap });
  }
  if (!before || !after) return [];
  if (before.gap <= GUIDE_EPSILON || after.gap <= GUIDE_EPSILON) return [];
  if (Math.abs(before.gap - after.gap) > tolerance) return [];
  return [
    {
      axis,
      from: end(before.box, axis),
      to: start(snapped, axis),
      fromEdge: end(before.box, cross),
      toEdge: end(snapped, cross),
    },
    {
      axis,
      from: end(snapped, axis),
      to: start(after.box, axis),
      fromEdge: end(snapped, cross),
      toEdge: end(after.box, cross),
    },
  ];
}

/** The snap movement and guides for a dragged box at the given zoom; `centres` is false for frames. */
export function computeDragGuides(box: Box, references: readonly Box[], zoom: number, centres: boolean): DragGuides {
  const nearest = nearestReferences(box, references, GUIDE_RADIUS / zoom);
  const snapX = snapAxis(box, nearest, 'x', SNAP_DISTANCE / zoom, centres);
  const snapY = snapAxis(box, nearest, 'y', SNAP_DISTANCE / zoom, centres);
  const offset = { x: snapX?.offset ?? 0, y: snapY?.offset ?? 0 };
  const snapped = { ...box, x: box.x + offset.x, y: box.y + offset.y };
  const alignment: AlignmentGuide[] = [];
  if (snapX) alignment.push(alignmentGuide(snapped, nearest, 'x', snapX));
  if (snapY) alignment.push(alignmentGuide(snapped, nearest, 'y', snapY));
  const tolerance = SPACING_TOLERANCE / zoom;
  const spacing = [...spacingGuides(snapped, nearest, 'x', tolerance), ...spacingGuides(snapped, nearest, 'y', tolerance)];
  return { offset, alignment, spacing };
}
