// Screen-space geometry of the wire hit tests, free of the DOM.

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Visits consecutive segments of a sampled path until the visitor answers true. */
export type SegmentVisitor = (from: Point, to: Point) => boolean;

export interface SampledPath {
  /** The wire the path draws (a lane of a parallel wire counts for its wire). */
  id: string;
  /** Screen bounding box. */
  box: Rect;
  sample(visit: SegmentVisitor): void;
}

/** Wires and cards painted into a bitmap rather than drawn as elements, for the hit tests. */
export interface PaintedItems {
  wires: Iterable<SampledPath>;
  /** Screen boxes of the painted task cards. */
  cards: Iterable<{ id: string; box: Rect }>;
}

export const NOTHING_PAINTED: PaintedItems = Object.freeze({ wires: [], cards: [] });

/** About one segment per 6 screen pixels, at most 512. */
export const MAX_PATH_SEGMENTS = 512;
const SCREEN_STEP = 6;

export function segmentCount(length: number, zoom: number): number {
  return Math.min(MAX_PATH_SEGMENTS, Math.max(1, Math.ceil((length * zoom) / SCREEN_STEP)));
}

/** Inclusive on every edge. */
export function rectsMeet(a: Rect, b: Rect): boolean {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

export function normaliseRect(start: Point, end: Point): Rect {
  return {
    left: Math.min(start.x, end.x),
    top: Math.min(start.y, end.y),
    right: Math.max(start.x, end.x),
    bottom: Math.max(start.y, end.y),
  };
}

export function growRect(rect: Rect, by: number): Rect {
  return { left: rect.left - by, top: rect.top - by, right: rect.right + by, bottom: rect.bottom + by };
}

/** Squared distance from a point to a segment, the projection clamped to the segment. */
export function segmentDistanceSquared(point: Point, from: Point, to: Point): number {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const lengthSquared = dx * dx + dy * dy;
  let t = lengthSquared === 0 ? 0 : ((point.x - from.x) * dx + (point.y - from.y) * dy) / lengthSquared;
  t = Math.max(0, Math.min(1, t));
  const ox = from.x + t * dx - point.x;
  const oy = from.y + t * dy - point.y;
  return ox * ox + oy * oy;
}

/**
 * Whether a segment meets a rectangle: the parametric clip against the two
 * slabs leaves a non-empty range within [0, 1]. A segment parallel to an axis
 * must lie within that axis's slab.
 */
export function segmentMeetsRect(from: Point, to: Point, rect: Rect): boolean {
  let low = 0;
  let high = 1;
  const clip = (origin: number, delta: number, min: number, max: number): boolean => {
    if (delta === 0) return origin >= min && origin <= max;
    let t0 = (min - origin) / delta;
    let t1 = (max - origin) / delta;
    if (t0 > t1) [t0, t1] = [t1, t0];
    low = Math.max(low, t0);
    high = Math.min(high, t1);
    return low <= high;
  };
  return clip(from.x, to.x - from.x, rect.left, rect.right) && clip(from.y, to.y - from.y, rect.top, rect.bottom);
}

/** Radius, in screen pixels, within which a dropped dot catches a wire. */
export function dotDropRadius(dotSize: number, zoom: number): number {
  return Math.max(8, (dotSize / 2 - 3) * zoom + 3);
}

/**
 * The wire whose sampled path comes nearest to the point, within the radius.
 * Ties keep the first wire found; an exact hit ends the search.
 */
export function nearestPath(paths: Iterable<SampledPath>, point: Point, radius: number): string | undefined {
  const area = { left: point.x - radius, top: point.y - radius, right: point.x + radius, bottom: point.y + radius };
  let best = radius * radius;
  let found: string | undefined;
  for (const path of paths) {
    if (!rectsMeet(path.box, area)) continue;
    path.sample((from, to) => {
      const distance = segmentDistanceSquared(point, from, to);
      if (distance < best || (distance === best && found === undefined)) {
        best = distance;
        found = path.id;
      }
      return distance === 0;
    });
    if (found !== undefined && best === 0) break;
  }
  return found;
}

/** The wires one of whose sampled segments meets the rectangle. */
export function pathsInRect(paths: Iterable<SampledPath>, rect: Rect): Set<string> {
  const ids = new Set<string>();
  for (const path of paths) {
    if (ids.has(path.id) || !rectsMeet(path.box, rect)) continue;
    let hit = false;
    path.sample((from, to) => (hit = segmentMeetsRect(from, to, rect)));
    if (hit) ids.add(path.id);
  }
  return ids;
}
