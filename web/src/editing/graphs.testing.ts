// Small graph builders for the editing tests.
import { port, taskData, wire } from '../model/fixtures.testing';
import type { FrameData, FrameNode, Graph, GraphNode, Port, PortType, Position, TaskData, TaskNode, Wire } from '../model/records';

export { port, wire };

type NodeExtra<N> = Partial<Omit<N, 'id' | 'type' | 'position' | 'data'>>;

/** A task node; an "io" node without ports is 224 by 88, each port row past the first adds 28. */
export function task(id: string, position: Position = { x: 0, y: 0 }, data: Partial<TaskData> = {}, extra: NodeExtra<TaskNode> = {}): TaskNode {
  return { id, type: 'task', position, ...extra, data: taskData({ title: id, ...data }) };
}

/** A frame of the given size (272 by 146 unless given). */
export function frame(
  id: string,
  position: Position = { x: 0, y: 0 },
  extra: NodeExtra<FrameNode> = {},
  data: Partial<FrameData> = {},
): FrameNode {
  return {
    id,
    type: 'frame',
    position,
    width: 272,
    height: 146,
    ...extra,
    data: { title: id, color: '#7faaf5', opacity: 1, collapsed: false, manualSize: false, ...data },
  };
}

/** A routing dot of the given type. */
export function dot(id: string, position: Position = { x: 0, y: 0 }, type: PortType = 'list', extra: NodeExtra<TaskNode> = {}): TaskNode {
  return task(
    id,
    position,
    { kind: 'dot', glyph: 'dot', inputs: [port('dot-in', '', type)], outputs: [port('dot-out', '', type)] },
    extra,
  );
}

/** An inner Input or Output boundary node carrying the given ports on its one side. */
export function boundary(id: string, side: 'input' | 'output', ports: Port[], extra: NodeExtra<TaskNode> = {}): TaskNode {
  return task(
    id,
    { x: 0, y: 0 },
    side === 'input'
      ? { title: 'Input', boundary: 'input', glyph: 'inlet', outputs: ports }
      : { title: 'Output', boundary: 'output', glyph: 'outlet', inputs: ports },
    extra,
  );
}

/** A packed node whose inside holds boundary nodes "inlet" and "outlet" with its ports, then `nodes`. */
export function packed(id: string, inputs: Port[], outputs: Port[], nodes: GraphNode[] = [], edges: Wire[] = [], extra: NodeExtra<TaskNode> = {}): TaskNode {
  const subgraph: Graph = { nodes: [boundary('inlet', 'input', inputs), boundary('outlet', 'output', outputs), ...nodes], edges };
  return task(id, { x: 0, y: 0 }, { title: id, glyph: 'package', inputs, outputs, subgraph }, extra);
}

export function graph(nodes: GraphNode[], edges: Wire[] = []): Graph {
  return { nodes, edges };
}

export function byId(nodes: readonly GraphNode[]): Map<string, GraphNode> {
  return new Map(nodes.map((node) => [node.id, node]));
}

/** The node with this id; fails the test when there is none. */
export function nodeOf(nodes: readonly GraphNode[], id: string): GraphNode {
  const node = nodes.find((candidate) => candidate.id === id);
  if (!node) throw new Error(`no node ${id}`);
  return node;
}

export function taskOf(nodes: readonly GraphNode[], id: string): TaskNode {
  const node = nodeOf(nodes, id);
  if (node.type !== 'task') throw new Error(`${id} is not a task`);
  return node;
}

export function frameOf(nodes: readonly GraphNode[], id: string): FrameNode {
  const node = nodeOf(nodes, id);
  if (node.type !== 'frame') throw new Error(`${id} is not a frame`);
  return node;
}

export function selectedIds(items: readonly { id: string; selected?: boolean }[]): string[] {
  return items.filter((item) => item.selected).map((item) => item.id);
}
