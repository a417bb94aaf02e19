import { memo, useMemo } from 'react';
import { BaseEdge, type EdgeProps } from '@xyflow/react';
import { wireLanes } from './lanes';
import type { WireEdgeRecord } from './projection';
import './wires.css';

function markerUrl(marker: string, dot: boolean): string {
  return `url(#${dot ? `${marker}-dot` : marker})`;
}

function WireEdgeView({
  id,
  data,
  style,
  interactionWidth,
  sourceX,
  sourceY,
  sourcePosition,
  targetX,
  targetY,
  targetPosition,
}: EdgeProps<WireEdgeRecord>) {
  const arrow = data?.arrow;
  const lanes = useMemo(
    () => (arrow ? wireLanes(arrow, { sourceX, sourceY, sourcePosition, targetX, targetY, targetPosition }) : []),
    [arrow, sourceX, sourceY, sourcePosition, targetX, targetY, targetPosition],
  );
  if (!data) return null;
  // The colour arrives as `--accent` on the record's style.
  const pathStyle = { ...style, stroke: 'var(--accent)' };
  return (
    <>
      {lanes.map((lane, index) => (
        <BaseEdge
          key={index}
          id={index === 0 ? id : undefined}
          path={lane.path}
          className="wire-path"
          style={pathStyle}
          interactionWidth={interactionWidth}
          markerStart={lane.start ? markerUrl(data.marker, data.dotSource) : undefined}
          markerEnd={lane.end ? markerUrl(data.marker, data.dotTarget) : undefined}
        />
      ))}
    </>
  );
}

export const WireEdge = memo(WireEdgeView);
