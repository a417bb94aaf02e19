import type { ConnectionLineComponentProps, Handle } from '@xyflow/react';
import type { WireArrow } from '../../model/records';
import { markerId } from './markers';
import { wireLanes } from './lanes';
import { connectionEnds } from './connectionEnds';

export interface ConnectionLineProps extends ConnectionLineComponentProps {
  /** Style of new wires. */
  arrow: WireArrow;
  markerPrefix: string;
}

function isDotNode(node: { data?: Record<string, unknown> } | null | undefined): boolean {
  return node?.data?.kind === 'dot';
}

function handleWidth(handle: Handle | null | undefined): number {
  return handle?.width ?? 0;
}

/** The line shown while a wire is dragged out of a port; it always runs from output to input. */
export function ConnectionLine(props: ConnectionLineProps) {
  const { arrow, markerPrefix, connectionLineStyle, fromHandle, toHandle, fromNode, toNode, connectionStatus } = props;
  const snapped = connectionStatus === 'valid' && toHandle !== null;
  const ends = connectionEnds({
    fromX: props.fromX,
    fromY: props.fromY,
    toX: props.toX,
    toY: props.toY,
    fromIsInput: fromHandle.type === 'target',
    fromHandleWidth: handleWidth(fromHandle),
    snapped,
    toHandleWidth: handleWidth(toHandle),
  });
  const fromDot = isDotNode(fromNode);
  const toDot = snapped && isDotNode(toNode);
  const outputDot = fromHandle.type === 'target' ? toDot : fromDot;
  const inputDot = fromHandle.type === 'target' ? fromDot : toDot;
  return (
    <>
      {wireLanes(arrow, ends).map((lane, index) => (
        <path
          key={index}
          d={lane.path}
          fill="none"
          className="react-flow__connection-path"
          style={connectionLineStyle}
          markerStart={lane.start ? `url(#${markerId(markerPrefix, 'list', outputDot)})` : undefined}
          markerEnd={lane.end ? `url(#${markerId(markerPrefix, 'list', inputDot)})` : undefined}
        />
      ))}
    </>
  );
}
