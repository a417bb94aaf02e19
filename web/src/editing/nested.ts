// Nested graphs: the inside of a packed node is edited in place, and every
// change of its boundary ports travels out to the packed node, level by level.
import { findBoundaryNodes, retypeDots } from '../model/readGraphUtils';
import type { Graph, TaskNode } from '../model/records';
import { dropStaleWires } from './ports';
import { fitFrames } from './positions';

/** An edit of one graph; returns its input itself when it changes nothing. */
export type GraphOperation = (graph: Graph) => Graph;

function packedIndex(graph: Graph, id: string): number {
  const index = graph.nodes.findIndex((node) => node.id === id);
  const node = graph.nodes[index];
  return node?.type === 'task' && node.data.subgraph ? index : -1;
}

/**
 * The packed node reached by following `path` (packed-node ids, outer to
 * inner) from `graph`; nothing for an empty path or when an id names no
 * packed node at its level.
 */
export function packedNodeAtPath(graph: Graph, path: readonly string[]): TaskNode | undefined {
  let current = graph;
  let found: TaskNode | undefined;
  for (const id of path) {
    const index = packedIndex(current, id);
    if (index < 0) return undefined;
    found = current.nodes[index] as TaskNode;
    current = found.data.subgraph!;
  }
  return found;
}

/**
 * Applies `operation` to the graph at the end of `path` and carries the change
 * outwards: each packed node on the way takes the ports of its inner boundary
 * nodes, loses outer wires on ports that are gone, and its graph is refitted
 * and its dots retyped. Walks the path iteratively, so its length cannot
 * exhaust the stack. Returns `graph` itself when nothing changed or the path
 * leads to no packed node.
 */
export function updateNestedGraph<G extends Graph>(graph: G, path: readonly string[], operation: GraphOperation): G {
  const levels: Array<{ graph: Graph; index: number }> = [];
  let target: Graph = graph;
  for (const id of path) {
    const index = packedIndex(target, id);
    if (index < 0) return graph;
    levels.push({ graph: target, index });
    target = (target.nodes[index] as TaskNode).data.subgraph!;
  }

  const result = operation(target);
  if (result === target) return graph;
  // The operations refit themselves; only dots depend on the wires as a whole.
  let inner: Graph = retypeDots({ ...target, ...result });
  for (let level = levels.length - 1; level >= 0; level -= 1) {
    const { graph: outer, index } = levels[level];
    const node = outer.nodes[index] as TaskNode;
    const { inlet, outlet } = findBoundaryNodes(inner);
    const inputs = inlet?.data.outputs ?? [];
    const outputs = outlet?.data.inputs ?? [];
    const nodes = outer.nodes.slice();
    nodes[index] = { ...node, data: { ...node.data, subgraph: inner, inputs, outputs } };
    const edges = dropStaleWires(outer.edges, node.id, { inputs, outputs });
    inner = retypeDots({ ...outer, nodes: fitFrames(nodes), edges });
  }
  return inner as G;
}
