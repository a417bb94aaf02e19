// Where a card's connection handles sit, computed from the card layout that
// the stylesheet draws. The canvas hands these boxes to the library with each
// drawn node, so wires are drawn and nodes out of view are left out without
// mounting and measuring every card first; a mounted card measures the same.
import { Position, type NodeHandle } from '@xyflow/react';
import { NODE_HEADER_HEIGHT, PORT_AREA_PADDING, PORT_ROW_HEIGHT, type Port, type Size, type TaskData } from '../../model/records';
import type { PortSide } from './portText';

/** The drawn circle of a port handle. */
const SOCKET = Object.freeze({ width: 10, height: 10 });
/** A dot's handles, centred this far inside its left and right edges. */
const DOT_SOCKET = Object.freeze({ width: 5, height: 14, inset: 5.5 });

function handle(port: Port, side: PortSide, centreX: number, centreY: number, box: Size = SOCKET): NodeHandle {
  const input = side === 'inputs';
  return {
    id: port.id,
    type: input ? 'target' : 'source',
    position: input ? Position.Left : Position.Right,
    x: centreX - box.width / 2,
    y: centreY - box.height / 2,
    width: box.width,
    height: box.height,
  };
}

/** Every input on the left edge and every output on the right edge, all at one height. */
function stacked(inputs: readonly Port[], outputs: readonly Port[], size: Size, centreY: number): NodeHandle[] {
  return [
    ...inputs.map((port) => handle(port, 'inputs', 0, centreY)),
    ...outputs.map((port) => handle(port, 'outputs', size.width, centreY)),
  ];
}

/** The heading is left out only for an expanded table that hides its title. */
function hasHeading(data: TaskData): boolean {
  return data.collapsed || data.kind !== 'table' || data.table?.showTitle !== false;
}

/** The handles of a task card drawn at `size` (its `nodeSize`). */
export function taskHandles(data: TaskData, size: Size): NodeHandle[] {
  const { inputs, outputs } = data;
  if (data.kind === 'dot') {
    const centreY = size.height / 2;
    return [
      ...inputs.map((port) => handle(port, 'inputs', DOT_SOCKET.inset, centreY, DOT_SOCKET)),
      ...outputs.map((port) => handle(port, 'outputs', size.width - DOT_SOCKET.inset, centreY, DOT_SOCKET)),
    ];
  }
  // Collapsed cards stack their handles at the middle of their edges.
  if (data.collapsed) return stacked(inputs, outputs, size, size.height / 2);
  // A comment's handles sit at the middle of its body, below the heading.
  if (data.kind === 'comment') return stacked(inputs, outputs, size, NODE_HEADER_HEIGHT + (size.height - NODE_HEADER_HEIGHT) / 2);
  // One port row each, below the heading and the port area's top padding.
  const top = (hasHeading(data) ? NODE_HEADER_HEIGHT : 0) + PORT_AREA_PADDING / 2;
  const row = (index: number) => top + PORT_ROW_HEIGHT * index + PORT_ROW_HEIGHT / 2;
  return [
    ...inputs.map((port, index) => handle(port, 'inputs', 0, row(index))),
    ...outputs.map((port, index) => handle(port, 'outputs', size.width, row(index))),
  ];
}

/** A frame's proxy handles; only a collapsed frame has any. */
export function frameHandles(frame: { collapsed: boolean; proxyInputs: readonly Port[]; proxyOutputs: readonly Port[] }, size: Size): NodeHandle[] {
  return frame.collapsed ? stacked(frame.proxyInputs, frame.proxyOutputs, size, size.height / 2) : [];
}
