// Selection flags live on nodes and wires as canvas state; these helpers read
// and set them without touching anything else.
import type { Graph, GraphNode, TaskNode } from '../model/records';

function withSelected<T extends { selected?: boolean }>(item: T, selected: boolean): T {
  return Boolean(item.selected) === selected ? item : { ...item, selected };
}

/**
 * Marks exactly the given nodes and wires as selected. Always a new graph, so
 * a selection change is seen as a change; items whose flag already matches
 * are reused.
 */
export function setSelection<G extends Graph>(graph: G, nodeIds: Iterable<string>, wireIds: Iterable<string>): G {
  const nodeSet = new Set(nodeIds);
  const wireSet = new Set(wireIds);
  return {
    ...graph,
    nodes: graph.nodes.map((node) => withSelected(node, nodeSet.has(node.id))),
    edges: graph.edges.map((wire) => withSelected(wire, wireSet.has(wire.id))),
  };
}

/** Copies of the items with `selected` cleared where it was set. */
export function deselectAll<N extends { selected?: boolean }>(items: readonly N[]): N[] {
  return items.map((item) => withSelected(item, false));
}

/** The item with `selected` cleared; the item itself when it was not selected. */
export function deselect<N extends { selected?: boolean }>(item: N): N {
  return withSelected(item, false);
}

export function isBoundaryNode(node: GraphNode): boolean {
  return node.type === 'task' && node.data.boundary !== undefined;
}

/**
 * Selected nodes plus everything nested in selected frames, never a boundary
 * node. Relies on parent-first order: a parent is decided before its members.
 */
export function selectionClosure(nodes: readonly GraphNode[]): Set<string> {
  const closure = new Set<string>();
  for (const node of nodes) {
    if (isBoundaryNode(node)) continue;
    if (node.selected || (node.parentId !== undefined && closure.has(node.parentId))) closure.add(node.id);
  }
  return closure;
}

/** The task nodes of the selection closure, in list order. */
export function selectedTaskNodes(nodes: readonly GraphNode[]): TaskNode[] {
  const closure = selectionClosure(nodes);
  return nodes.filter((node): node is TaskNode => node.type === 'task' && closure.has(node.id));
}
