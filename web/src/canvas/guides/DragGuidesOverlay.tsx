import { memo } from 'react';
import { ViewportPortal, useStore } from '@xyflow/react';
import type { AlignmentGuide, DragGuides, SpacingGuide } from './geometry';
import './guides.css';

const zoomOf = (state: { transform: [number, number, number] }) => state.transform[2];

/** A path from (a1, b) to (a2, b) on `axis`, where b lies on the cross axis. */
function line(axis: 'x' | 'y', a1: number, a2: number, b: number): string {
  return axis === 'x' ? `M ${a1} ${b} H ${a2}` : `M ${b} ${a1} V ${a2}`;
}

function Alignment({ guide, zoom }: { guide: AlignmentGuide; zoom: number }) {
  const reach = 4 / zoom;
  return (
    <path
      className="drag-alignment-guide"
      data-axis={guide.axis}
      data-anchor={guide.anchor}
      d={line(guide.axis, guide.from - reach, guide.to + reach, guide.at)}
    />
  );
}

function Spacing({ guide, zoom }: { guide: SpacingGuide; zoom: number }) {
  const cross = guide.axis === 'x' ? 'y' : 'x';
  const m = Math.max(guide.fromEdge, guide.toEdge) + 10 / zoom;
  const tick = 3 / zoom;
  const dash = `${3 / zoom} ${3 / zoom}`;
  return (
    <g className="drag-spacing-guide" data-axis={guide.axis}>
      <path className="drag-spacing-projection" strokeDasharray={dash} d={line(cross, guide.fromEdge, m, guide.from)} />
      <path className="drag-spacing-projection" strokeDasharray={dash} d={line(cross, guide.toEdge, m, guide.to)} />
      <path className="drag-spacing-measure" strokeDasharray={dash} d={line(guide.axis, guide.from, guide.to, m)} />
      <path className="drag-spacing-tick" d={line(cross, m - tick, m + tick, guide.from)} />
      <path className="drag-spacing-tick" d={line(cross, m - tick, m + tick, guide.to)} />
    </g>
  );
}

/** Draws drag guides in flow coordinates, above the nodes. */
export const DragGuidesOverlay = memo(function DragGuidesOverlay({ guides }: { guides: DragGuides }) {
  const zoom = useStore(zoomOf);
  return (
    <ViewportPortal>
      <svg className="drag-guides" width={1} height={1} overflow="visible" aria-hidden="true" strokeWidth={1.25 / zoom}>
        {guides.alignment.map((guide, index) => (
          <Alignment key={`a${index}`} guide={guide} zoom={zoom} />
        ))}
        {guides.spacing.map((guide, index) => (
          <Spacing key={`s${index}`} guide={guide} zoom={zoom} />
        ))}
      </svg>
    </ViewportPortal>
  );
});
