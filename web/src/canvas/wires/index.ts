import type { EdgeTypes } from '@xyflow/react';
import { WireEdge } from './WireEdge';

export { ARROW_STYLES, ARROW_SYMBOLS, LANE_OFFSET, arrowStyle, type ArrowLane, type ArrowStyle } from './arrowStyles';
export { laneShift, wireLanes, type WireEndpoints, type WireLane } from './lanes';
export { wireLabel, type WireLabelEnds } from './wireLabel';
export {
  projectWires,
  proxyHandleId,
  WIRE_INTERACTION_WIDTH,
  WIRE_Z_INDEX,
  type FrameProxies,
  type WireEdgeData,
  type WireEdgeRecord,
  type WireProjection,
  type WireProjectionOptions,
} from './projection';
export { ArrowMarker, WireMarkers, markerId, type ArrowMarkerProps } from './markers';
export { WireEdge } from './WireEdge';
export { ConnectionLine, type ConnectionLineProps } from './ConnectionLine';
export { connectionEnds } from './connectionEnds';
export { ArrowIcon } from './ArrowIcon';
export { ArrowStylePicker, type ArrowStylePickerProps } from './ArrowStylePicker';
export { WireArrowMenu, type WireArrowMenuProps } from './WireArrowMenu';
export { WireLegend, type WireLegendProps } from './WireLegend';
export { WireTooltip, type WireTooltipEnds, type WireTooltipProps } from './WireTooltip';
export { wireTooltipPlacement, TOOLTIP_MAX_WIDTH, type TooltipPlacement } from './tooltipPlacement';
export { wireOutputOnLeft, wireUnderDot, wiresInBox } from './hitTest';
export { dotDropRadius, segmentCount, MAX_PATH_SEGMENTS, NOTHING_PAINTED, type PaintedItems, type Point } from './hitGeometry';

/** Drawn edge types of the canvas: every wire is drawn as "wire". */
export const edgeTypes = { wire: WireEdge } satisfies EdgeTypes;
