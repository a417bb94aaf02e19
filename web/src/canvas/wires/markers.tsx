import { memo } from 'react';
import { PORT_TYPES, PORT_TYPE_COLORS } from '../../model/records';
import './wires.css';

export interface ArrowMarkerProps {
  id: string;
  color: string;
  scale?: number;
  /** 5 stops the chevron's tip short of the path's end (ends at a dot). */
  referenceX?: number;
}

/** An open chevron; "auto-start-reverse" turns a start marker back toward the source. */
export function ArrowMarker({ id, color, scale = 1, referenceX = 0 }: ArrowMarkerProps) {
  return (
    <marker
      id={id}
      viewBox="-9 -9 11 18"
      refX={referenceX}
      refY={0}
      orient="auto-start-reverse"
      markerUnits="userSpaceOnUse"
      markerWidth={11 * scale}
      markerHeight={18 * scale}
    >
      <path
        d="M -6.5,-6.5 L 0,0 L -6.5,6.5 M -5,0 H 0"
        fill="none"
        stroke={color}
        strokeWidth={2.6}
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </marker>
  );
}

export function markerId(prefix: string, type: string, dot = false): string {
  return dot ? `${prefix}-${type}-dot` : `${prefix}-${type}`;
}

/** The markers of every port type for one canvas; each canvas uses its own prefix. */
function WireMarkersView({ prefix }: { prefix: string }) {
  return (
    <svg className="wire-markers" width={0} height={0} aria-hidden="true" focusable="false">
      <defs>
        {PORT_TYPES.map((type) => [
          <ArrowMarker key={type} id={markerId(prefix, type)} color={PORT_TYPE_COLORS[type]} />,
          <ArrowMarker key={`${type}-dot`} id={markerId(prefix, type, true)} color={PORT_TYPE_COLORS[type]} referenceX={5} />,
        ])}
      </defs>
    </svg>
  );
}

export const WireMarkers = memo(WireMarkersView);
