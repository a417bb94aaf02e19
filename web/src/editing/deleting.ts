// Deleting nodes: members of a deleted frame survive in its place, and wires
// on deleted nodes go with them.
import type { FrameNode, Graph, GraphNode } from '../model/records';
import { nodesByIdOf } from './wires';
import { fitFrames, reparentNode } from './positions';
import { isBoundaryNode } from './selection';

/**
 * Removes the given nodes and their wires. A surviving member of a removed
 * frame moves to its nearest surviving ancestor (or the top level) without
 * moving on the canvas.
 */
export function deleteNodes<G extends Graph>(graph: G, ids: Iterable<string>): G {
  const removed = new Set(ids);
  const nodesById = nodesByIdOf(graph.nodes);
  // The nearest surviving frame above each removed frame, resolved in list
  // order: parents come first, so a removed parent is resolved before its members.
  const heir = new Map<string, FrameNode | undefined>();
  const survivingParent = (parentId: string | undefined): FrameNode | undefined => {
    if (parentId === undefined) return undefined;
    if (heir.has(parentId)) return heir.get(parentId);
    const parent = nodesById.get(parentId);
    return parent?.type === 'frame' && !removed.has(parentId) ? parent : undefined;
  };
  const nodes: GraphNode[] = [];
  for (const node of graph.nodes) {
    if (removed.has(node.id)) {
      if (node.type === 'frame') heir.set(node.id, survivingParent(node.parentId));
      continue;
    }
    if (node.parentId !== undefined && removed.has(node.parentId)) {
      nodes.push(reparentNode(node, survivingParent(node.parentId), nodesById));
    } else {
      nodes.push(node);
    }
  }
  const edges = graph.edges.filter((wire) => !removed.has(wire.source) && !removed.has(wire.target));
  return { ...graph, nodes: fitFrames(nodes), edges };
}

/**
 * Removes the selected wires, then the selected frames and task nodes. Boundary
 * nodes always stay, and so do unselected members of deleted frames.
 */
export function deleteSelection<G extends Graph>(graph: G): G {
  const edges = graph.edges.filter((wire) => !wire.selected);
  const ids = graph.nodes.filter((node) => node.selected && !isBoundaryNode(node)).map((node) => node.id);
  return deleteNodes({ ...graph, edges }, ids);
}
