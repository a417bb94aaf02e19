import { getBezierPath, Position } from '@xyflow/react';
import type { WireArrow } from '../../model/records';
import { arrowStyle, LANE_OFFSET } from './arrowStyles';

export interface WireEndpoints {
  sourceX: number;
  sourceY: number;
  sourcePosition: Position;
  targetX: number;
  targetY: number;
  targetPosition: Position;
}

export interface WireLane {
  path: string;
  /** The lane carries a marker at its output end. */
  start: boolean;
  /** The lane carries a marker at its input end. */
  end: boolean;
}

/**
 * One step perpendicular to the straight line between the ends, pointing down
 * on screen, so a left-to-right wire's lane -1 runs above it.
 */
export function laneShift(dx: number, dy: number): { x: number; y: number } {
  const length = Math.hypot(dx, dy);
  if (length === 0) return { x: 0, y: LANE_OFFSET };
  const sign = dx < 0 ? -1 : 1;
  return { x: (-dy * sign * LANE_OFFSET) / length, y: (Math.abs(dx) * LANE_OFFSET) / length };
}

export function wireLanes(arrow: WireArrow, ends: WireEndpoints): WireLane[] {
  const shift = laneShift(ends.targetX - ends.sourceX, ends.targetY - ends.sourceY);
  return arrowStyle(arrow).lanes.map((lane) => {
    const ex = lane.offset * shift.x;
    const ey = lane.offset * shift.y;
    // Ends only ever move away from their node: the source right, the target left.
    let sourceX = ends.sourceX + Math.max(0, ex);
    let targetX = ends.targetX + Math.min(0, ex);
    if (Math.abs(sourceX - targetX) < 0.5) {
      sourceX += 0.5;
      targetX -= 0.5;
    }
    const [path] = getBezierPath({
      sourceX,
      sourceY: ends.sourceY + ey,
      sourcePosition: ends.sourcePosition,
      targetX,
      targetY: ends.targetY + ey,
      targetPosition: ends.targetPosition,
    });
    return { path, start: lane.start === true, end: lane.end === true };
  });
}
