// Where new and pasted nodes land, and when the view must follow them.
import type { Box, Position, Size, Viewport } from '../../model/records';

export const SPOT_GAP = Object.freeze({ x: 32, y: 30 });
export const SPOT_COUNT = 15;
export const SPOT_CLEARANCE = 16;
export const FALLBACK_SHIFT = 28;
export const RECENTRE_MARGINS = Object.freeze({ left: 14, right: 14, top: 54, bottom: 36 });
export const RECENTRE_DURATION = 180;
export const COMPACT_MIN_ZOOM = 0.75;
export const LIBRARY_DROP_GAP = 28;
export const GROUP_FRAME_SIZE: Readonly<Size> = Object.freeze({ width: 272, height: 146 });
export const FOCUS_DURATION = 200;
/** Where a box goes when the visible canvas cannot be measured. */
export const FALLBACK_CENTRE: Readonly<Position> = Object.freeze({ x: 30, y: 80 });

// Rows in the order they are tried: the centre row, one lower, one higher, two lower, two higher.
const ROWS = [0, 1, -1, 2, -2];

/** The candidate spots: centre, right, left, row by row. */
export function spotCandidates(centre: Position, size: Size): Position[] {
  const spots: Position[] = [];
  for (let i = 0; i < SPOT_COUNT; i += 1) {
    const column = i % 3;
    const dx = column === 0 ? 0 : column === 1 ? size.width + SPOT_GAP.x : -(size.width + SPOT_GAP.x);
    spots.push({ x: centre.x + dx, y: centre.y + ROWS[Math.floor(i / 3)] * (size.height + SPOT_GAP.y) });
  }
  return spots;
}

function keepsClear(spot: Position, size: Size, obstacle: Box): boolean {
  return (
    spot.x + size.width + SPOT_CLEARANCE < obstacle.x ||
    spot.x > obstacle.x + obstacle.width + SPOT_CLEARANCE ||
    spot.y + size.height + SPOT_CLEARANCE < obstacle.y ||
    spot.y > obstacle.y + obstacle.height + SPOT_CLEARANCE
  );
}

/** The first free spot around the centre, else a small shift off it. */
export function chooseSpot(centre: Position, size: Size, obstacles: readonly Box[]): Position {
  for (const spot of spotCandidates(centre, size)) {
    if (obstacles.every((obstacle) => keepsClear(spot, size, obstacle))) return spot;
  }
  return { x: centre.x + FALLBACK_SHIFT, y: centre.y + FALLBACK_SHIFT };
}

export interface Recentre {
  /** The flow point to centre on. */
  centre: Position;
  zoom: number;
}

/**
 * Whether the view must follow a node just placed: always in the compact
 * layout (raising the zoom to a readable level), otherwise only when the
 * node comes too close to the stage's edges or lies beyond them.
 */
export function recentreFor(viewport: Viewport, stage: Size, position: Position, size: Size, compact: boolean): Recentre | undefined {
  const left = viewport.x + position.x * viewport.zoom;
  const top = viewport.y + position.y * viewport.zoom;
  const right = left + size.width * viewport.zoom;
  const bottom = top + size.height * viewport.zoom;
  const nearEdge =
    left < RECENTRE_MARGINS.left ||
    right > stage.width - RECENTRE_MARGINS.right ||
    top < RECENTRE_MARGINS.top ||
    bottom > stage.height - RECENTRE_MARGINS.bottom;
  if (!compact && !nearEdge) return undefined;
  return {
    centre: { x: position.x + size.width / 2, y: position.y + size.height / 2 },
    zoom: compact ? Math.max(COMPACT_MIN_ZOOM, viewport.zoom) : viewport.zoom,
  };
}

/**
 * Centres for nodes dropped one below another, starting at the drop point.
 * Each step is half the previous height, the gap and half the next height,
 * so nodes of different heights never overlap.
 */
export function stackedCentres(start: Position, heights: readonly number[], gap = LIBRARY_DROP_GAP): Position[] {
  const centres: Position[] = [];
  let y = start.y;
  heights.forEach((height, i) => {
    if (i > 0) y += heights[i - 1] / 2 + gap + height / 2;
    centres.push({ x: start.x, y });
  });
  return centres;
}
