import { Position } from '@xyflow/react';
import type { WireEndpoints } from './lanes';

export interface ConnectionGeometry {
  fromX: number;
  fromY: number;
  toX: number;
  toY: number;
  /** The drag started at an input handle. */
  fromIsInput: boolean;
  fromHandleWidth: number;
  /** The pointer snapped to a valid handle, whose centre `to` then is. */
  snapped: boolean;
  toHandleWidth: number;
}

/**
 * Endpoints of the line shown while dragging a connection. The library reports
 * handle centres; the line starts at a handle's outer edge, like a drawn wire,
 * and runs output to input whichever end the drag started from, so lanes and
 * markers match the wire it will become.
 */
export function connectionEnds(geometry: ConnectionGeometry): WireEndpoints {
  const { fromIsInput } = geometry;
  // Outward is left for an input, right for an output.
  const fromShift = (fromIsInput ? -1 : 1) * (geometry.fromHandleWidth / 2);
  const toShift = geometry.snapped ? (fromIsInput ? 1 : -1) * (geometry.toHandleWidth / 2) : 0;
  const from = { x: geometry.fromX + fromShift, y: geometry.fromY };
  const to = { x: geometry.toX + toShift, y: geometry.toY };
  const [output, input] = fromIsInput ? [to, from] : [from, to];
  return {
    sourceX: output.x,
    sourceY: output.y,
    sourcePosition: Position.Right,
    targetX: input.x,
    targetY: input.y,
    targetPosition: Position.Left,
  };
}
