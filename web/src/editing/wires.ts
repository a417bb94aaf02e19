// Wires between task nodes: resolving a wire to its end ports, the connection
// rule, connecting, routing dots into wires and arrow styles.
import { indexWiresByInput, inputKey } from '../model/readGraphUtils';
import type { Graph, GraphNode, Port, TaskNode, Wire, WireArrow } from '../model/records';
import type { NodesById } from './positions';
import { changedPlaces } from './listChanges';
import { patchMap } from './patchedMap';

export type WiresByInput = ReadonlyMap<string, Wire>;

export interface WireEnds {
  source: TaskNode;
  target: TaskNode;
  /** The output port the wire starts at. */
  output: Port;
  /** The input port the wire ends at. */
  input: Port;
  /** Output type equals input type; a mismatch is allowed and drawn dashed. */
  matches: boolean;
}

interface WireIndex {
  byInput: Map<string, Wire>;
  ids: Set<string>;
}

// Graphs are immutable, so an index built for one node or wire list stays valid
// for as long as that list lives. The canvas asks `canConnect` on every pointer
// move of a wire drag; these keep each check constant-time.
const nodeIndexCache = new WeakMap<readonly GraphNode[], NodesById>();
const wireIndexCache = new WeakMap<readonly Wire[], WireIndex>();
// The list indexed last: an edit's next list mostly differs from it in a few records.
let lastIndexed: { nodes: WeakRef<readonly GraphNode[]>; index: NodesById } | undefined;

/**
 * The index of `previous` patched for `next`, when `next` holds the same ids
 * in the same order and only a few other records, none of them shadowed by a
 * later record of the same id; undefined otherwise.
 */
function patchedIndex(previous: readonly GraphNode[], index: NodesById, next: readonly GraphNode[]): NodesById | undefined {
  const places = changedPlaces(previous, next);
  if (!places) return undefined;
  const changes: [string, GraphNode][] = [];
  for (const place of places) {
    if (index.get(previous[place].id) !== previous[place]) return undefined;
    changes.push([next[place].id, next[place]]);
  }
  return patchMap(index, changes);
}

/** Nodes by id, cached per node list. */
export function nodesByIdOf(nodes: readonly GraphNode[]): NodesById {
  let index = nodeIndexCache.get(nodes);
  if (!index) {
    const previous = lastIndexed?.nodes.deref();
    index = previous && previous !== nodes ? patchedIndex(previous, lastIndexed!.index, nodes) : undefined;
    if (!index) {
      const whole = new Map<string, GraphNode>();
      for (const node of nodes) whole.set(node.id, node);
      index = whole;
    }
    nodeIndexCache.set(nodes, index);
    lastIndexed = { nodes: new WeakRef(nodes), index };
  }
  return index;
}

function wireIndexOf(wires: readonly Wire[]): WireIndex {
  let index = wireIndexCache.get(wires);
  if (!index) {
    index = { byInput: indexWiresByInput(wires), ids: new Set(wires.map((wire) => wire.id)) };
    wireIndexCache.set(wires, index);
  }
  return index;
}

/** Wires by input key (`inputKey`), cached per wire list. Treat the map as read-only. */
export function wiresByInputOf(wires: readonly Wire[]): WiresByInput {
  return wireIndexOf(wires).byInput;
}

function taskNode(nodesById: NodesById, id: string): TaskNode | undefined {
  const node = nodesById.get(id);
  return node?.type === 'task' ? node : undefined;
}

/** The two task nodes and ports a wire joins, or nothing when it joins no such pair. */
export function resolveWire(nodesById: NodesById, wire: Wire): WireEnds | undefined {
  if (wire.source === wire.target) return undefined;
  const source = taskNode(nodesById, wire.source);
  const target = taskNode(nodesById, wire.target);
  if (!source || !target) return undefined;
  const output = source.data.outputs.find((port) => port.id === wire.sourceHandle);
  const input = target.data.inputs.find((port) => port.id === wire.targetHandle);
  if (!output || !input) return undefined;
  return { source, target, output, input, matches: output.type === input.type };
}

/**
 * Whether the wire may be drawn: both ends resolve, it does not repeat the wire
 * its input already holds, and it does not close a loop made only of dots.
 * Loops through ordinary nodes are allowed.
 */
export function canConnect(nodesById: NodesById, wiresByInput: WiresByInput, wire: Wire): boolean {
  const ends = resolveWire(nodesById, wire);
  if (!ends) return false;
  const held = wiresByInput.get(inputKey(wire.target, wire.targetHandle));
  if (held && held.source === wire.source && held.sourceHandle === wire.sourceHandle) return false;
  if (ends.target.data.kind !== 'dot') return true;

  const seen = new Set<string>([ends.target.id]);
  let current: GraphNode | undefined = ends.source;
  while (current?.type === 'task' && current.data.kind === 'dot') {
    if (seen.has(current.id)) return false;
    seen.add(current.id);
    const input = current.data.inputs[0];
    const feeding = input ? wiresByInput.get(inputKey(current.id, input.id)) : undefined;
    if (!feeding) return true;
    current = nodesById.get(feeding.source);
  }
  return true;
}

/**
 * Adds the wire, replacing the wire its input held. The other wires keep their
 * order and the new one comes last. Refused when the wire may not be drawn or
 * its id is taken.
 */
export function connectWire<G extends Graph>(graph: G, wire: Wire): G {
  const index = wireIndexOf(graph.edges);
  if (index.ids.has(wire.id) || !canConnect(nodesByIdOf(graph.nodes), index.byInput, wire)) return graph;
  const byInput = new Map(index.byInput);
  const key = inputKey(wire.target, wire.targetHandle);
  byInput.delete(key);
  byInput.set(key, wire);
  return { ...graph, edges: [...byInput.values()] };
}

/** True when some wire starts or ends at the node. */
export function hasWires(graph: Graph, nodeId: string): boolean {
  return graph.edges.some((wire) => wire.source === nodeId || wire.target === nodeId);
}

/**
 * Splits a wire at an unwired dot: the wire keeps its id, source and arrow and
 * ends at the dot; a new wire with the same arrow runs from the dot to the old
 * target, right after it in the list.
 */
export function insertDotIntoWire<G extends Graph>(graph: G, dotId: string, wireId: string, newWireId: string): G {
  const dot = taskNode(nodesByIdOf(graph.nodes), dotId);
  if (!dot || dot.data.kind !== 'dot') return graph;
  const dotInput = dot.data.inputs[0];
  const dotOutput = dot.data.outputs[0];
  if (!dotInput || !dotOutput) return graph;
  let at = -1;
  for (let i = 0; i < graph.edges.length; i += 1) {
    const wire = graph.edges[i];
    if (wire.id === newWireId || wire.source === dotId || wire.target === dotId) return graph;
    if (wire.id === wireId) at = i;
  }
  if (at < 0) return graph;
  const old = graph.edges[at];
  const first: Wire = { ...old, target: dotId, targetHandle: dotInput.id };
  const second: Wire = {
    id: newWireId,
    source: dotId,
    target: old.target,
    sourceHandle: dotOutput.id,
    targetHandle: old.targetHandle,
    arrow: old.arrow,
  };
  const edges = graph.edges.slice();
  edges.splice(at, 1, first, second);
  return { ...graph, edges };
}

/** Sets the arrow style of the given wires; the same graph when none differs. */
export function setWireArrow<G extends Graph>(graph: G, wireIds: Iterable<string>, arrow: WireArrow): G {
  const ids = wireIds instanceof Set ? (wireIds as ReadonlySet<string>) : new Set(wireIds);
  let changed = false;
  const edges = graph.edges.map((wire) => {
    if (!ids.has(wire.id) || wire.arrow === arrow) return wire;
    changed = true;
    return { ...wire, arrow };
  });
  return changed ? { ...graph, edges } : graph;
}
