// Edits of the typed ports of task nodes. An in=out node keeps its two sides as
// mirror lists, and a packed node keeps its ports equal to those of its inner
// boundary nodes, so every change of one side goes through `setPortList`.
import { translate } from '../i18n';
import { createId } from '../model/ids';
import { hasEditablePorts } from '../model/readGraphUtils';
import { isPortNameTaken, nextFreeName } from '../model/readPorts';
import { ID_PATTERN, type BoundaryKind, type Graph, type Port, type PortLists, type PortType, type TaskNode, type Wire } from '../model/records';
import { fitFrames } from './positions';

export type PortSide = 'inputs' | 'outputs';

/** A rename and/or retype; absent fields stay as they are. */
export interface PortPatch {
  name?: string;
  type?: PortType;
}

/** A port to add; without a name it gets the next free "Input N" / "Output N". */
export interface NewPort {
  id: string;
  name?: string;
  type: PortType;
}

const DUPLICATE_INPUT_NAME_MESSAGE = '输入端口名称不能重复。';
const DUPLICATE_OUTPUT_NAME_MESSAGE = '输出端口名称不能重复。';

export function duplicatePortNameMessage(side: PortSide): string {
  return side === 'inputs' ? DUPLICATE_INPUT_NAME_MESSAGE : DUPLICATE_OUTPUT_NAME_MESSAGE;
}

function otherSide(side: PortSide): PortSide {
  return side === 'inputs' ? 'outputs' : 'inputs';
}

/** The side of its own that a boundary node carries: the Input node only outputs, the Output node only inputs. */
function boundarySide(boundary: BoundaryKind): PortSide {
  return boundary === 'input' ? 'outputs' : 'inputs';
}

/**
 * The node with one side replaced. An in=out node's other side follows position
 * by position (a port keeps its partner's id, a new port gets a fresh partner);
 * a packed node's inner boundary node gets the same list.
 */
export function setPortList(node: TaskNode, side: PortSide, ports: Port[]): TaskNode {
  const { data } = node;
  if (data.inEqualsOut) {
    const other = otherSide(side);
    const partners = new Map<string, string>();
    data[side].forEach((port, i) => {
      const partner = data[other][i];
      if (partner) partners.set(port.id, partner.id);
    });
    const mirrored = ports.map((port) => ({ id: partners.get(port.id) ?? createId('port'), name: port.name, type: port.type }));
    return { ...node, data: { ...data, [side]: ports, [other]: mirrored } };
  }
  if (data.subgraph) {
    const kind: BoundaryKind = side === 'inputs' ? 'input' : 'output';
    let found = false;
    const nodes = data.subgraph.nodes.map((inner) => {
      if (found || inner.type !== 'task' || inner.data.boundary !== kind) return inner;
      found = true;
      return { ...inner, data: { ...inner.data, [boundarySide(kind)]: ports } };
    });
    const subgraph = found ? { ...data.subgraph, nodes } : data.subgraph;
    return { ...node, data: { ...data, subgraph, [side]: ports } };
  }
  return { ...node, data: { ...data, [side]: ports } };
}

/** The wires without those on an input or output of the node that the lists no longer hold. */
export function dropStaleWires(wires: Wire[], nodeId: string, ports: PortLists): Wire[] {
  const inputs = new Set(ports.inputs.map((port) => port.id));
  const outputs = new Set(ports.outputs.map((port) => port.id));
  const kept = wires.filter(
    (wire) => !(wire.target === nodeId && !inputs.has(wire.targetHandle)) && !(wire.source === nodeId && !outputs.has(wire.sourceHandle)),
  );
  return kept.length === wires.length ? wires : kept;
}

function taskIndex(graph: Graph, id: string): number {
  return graph.nodes.findIndex((node) => node.id === id && node.type === 'task');
}

function withNode<G extends Graph>(graph: G, index: number, node: TaskNode): G['nodes'] {
  const nodes = graph.nodes.slice();
  nodes[index] = node;
  return nodes;
}

/** Moves a port to another position on its side; mirrors and boundary nodes follow. */
export function reorderPort<G extends Graph>(graph: G, nodeId: string, side: PortSide, portId: string, index: number): G {
  const at = taskIndex(graph, nodeId);
  if (at < 0) return graph;
  const node = graph.nodes[at] as TaskNode;
  const ports = node.data[side];
  const from = ports.findIndex((port) => port.id === portId);
  if (from < 0 || !Number.isInteger(index) || index < 0 || index >= ports.length || index === from) return graph;
  const next = ports.slice();
  const [moved] = next.splice(from, 1);
  next.splice(index, 0, moved);
  // The card's height depends on the port count only, so nothing to refit.
  return { ...graph, nodes: withNode(graph, at, setPortList(node, side, next)) };
}

/** A patch that only renames: packed ports are retyped and removed on the inner boundary node instead. */
function isPureRename(patch: PortPatch | undefined): boolean {
  if (patch === undefined || typeof patch.name !== 'string') return false;
  const loose = patch as PortPatch & { id?: unknown };
  return loose.id === undefined && loose.type === undefined;
}

/**
 * Renames or retypes a port (wires stay, mismatched types are allowed), or
 * removes it with its wires (and an in=out node's partner with its wires) when
 * no patch is given. A new graph even when the patch changes nothing.
 */
export function updatePort<G extends Graph>(graph: G, nodeId: string, side: PortSide, portId: string, patch?: PortPatch): G {
  const at = taskIndex(graph, nodeId);
  if (at < 0) return graph;
  const node = graph.nodes[at] as TaskNode;
  if (!hasEditablePorts(node.data.kind)) return graph;
  if (node.data.subgraph && !isPureRename(patch)) return graph;
  const ports = node.data[side];
  const index = ports.findIndex((port) => port.id === portId);
  if (index < 0) return graph;
  if (patch?.name !== undefined && isPortNameTaken(ports, patch.name, portId)) return graph;

  let next: Port[];
  if (patch) {
    const port = ports[index];
    next = ports.slice();
    next[index] = { id: port.id, name: patch.name ?? port.name, type: patch.type ?? port.type };
  } else {
    next = ports.filter((_, i) => i !== index);
  }
  const updated = setPortList(node, side, next);
  const edges = patch ? graph.edges : dropStaleWires(graph.edges, nodeId, updated.data);
  return { ...graph, nodes: fitFrames(withNode(graph, at, updated)), edges };
}

function portIds(ports: PortLists | undefined): string[] {
  return ports ? [...ports.inputs, ...ports.outputs].map((port) => port.id) : [];
}

/**
 * True when the id is taken on the node or, for a boundary node, on the other
 * boundary node of the same inside: both sides become the packed node's ports,
 * and one id may not be an input and an output of it at once.
 */
function isPortIdTaken(graph: Graph, node: TaskNode, id: string): boolean {
  const { data } = node;
  if (portIds(data).includes(id) || portIds(data.originalPorts).includes(id)) return true;
  if (!data.boundary) return false;
  return graph.nodes.some(
    (other) => other.type === 'task' && other.data.boundary !== undefined && other.data.boundary !== data.boundary && portIds(other.data).includes(id),
  );
}

/**
 * Appends a port to one side of a node with editable ports (an in=out node gains
 * its partner). Refused on packed nodes, on the wrong side of a boundary node,
 * for a taken id, an id that is no valid identifier, or a taken name.
 */
export function addPort<G extends Graph>(graph: G, nodeId: string, side: PortSide, port: NewPort): G {
  const at = taskIndex(graph, nodeId);
  if (at < 0) return graph;
  const node = graph.nodes[at] as TaskNode;
  const { data } = node;
  if (data.subgraph || !hasEditablePorts(data.kind)) return graph;
  if (data.boundary && side !== boundarySide(data.boundary)) return graph;
  // An id outside the identifier pattern would make the project unwritable.
  if (!ID_PATTERN.test(port.id) || isPortIdTaken(graph, node, port.id)) return graph;
  const names = data[side].map((existing) => existing.name);
  if (port.name !== undefined && names.includes(port.name)) return graph;
  const name = port.name ?? nextFreeName(names, translate(side === 'inputs' ? '输入 ' : '输出 '), names.length + 1);
  const updated = setPortList(node, side, [...data[side], { id: port.id, name, type: port.type }]);
  return { ...graph, nodes: fitFrames(withNode(graph, at, updated)) };
}
