import { memo, useId } from 'react';
import type { WireArrow } from '../../model/records';
import { arrowStyle, LANE_OFFSET } from './arrowStyles';
import { ArrowMarker } from './markers';
import './wires.css';

const ICON_SCALE = 0.72;

/** A small drawing of an arrow style: each lane a horizontal line with its markers. */
function ArrowIconView({ arrow }: { arrow: WireArrow }) {
  const marker = `arrow-icon${useId().replace(/:/g, '-')}`;
  const { lanes } = arrowStyle(arrow);
  const marked = lanes.some((lane) => lane.start || lane.end);
  return (
    <svg className="arrow-icon" width={40} height={22} viewBox="0 0 40 22" aria-hidden="true" focusable="false">
      {marked && (
        <defs>
          <ArrowMarker id={marker} color="currentColor" scale={ICON_SCALE} />
        </defs>
      )}
      {lanes.map((lane, index) => {
        const y = 11 + lane.offset * LANE_OFFSET * ICON_SCALE;
        return (
          <path
            key={index}
            d={`M 4,${y} H 36`}
            fill="none"
            stroke="currentColor"
            strokeWidth={1.8}
            markerStart={lane.start ? `url(#${marker})` : undefined}
            markerEnd={lane.end ? `url(#${marker})` : undefined}
          />
        );
      })}
    </svg>
  );
}

export const ArrowIcon = memo(ArrowIconView);
