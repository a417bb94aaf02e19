// Results worked out from a graph's node list that are kept while what they
// depend on stays: the previous result is answered, the very same object, so
// that what depends on it alone is skipped too.
import type { GraphNode, Position } from '../../model/records';
import { canvasPositions } from '../../editing/view';

/** The same nodes in the same order, each pair that are not one object passing `same`. */
export function sameNodesBy(previous: readonly GraphNode[], next: readonly GraphNode[], same: (a: GraphNode, b: GraphNode) => boolean): boolean {
  if (previous === next) return true;
  if (previous.length !== next.length) return false;
  for (let index = 0; index < next.length; index += 1) {
    const a = previous[index];
    const b = next[index];
    if (a !== b && (a.id !== b.id || !same(a, b))) return false;
  }
  return true;
}

/** `compute` of the node list, answered again while `unchanged(previous nodes, nodes)` holds. */
export function keptWhile<T>(unchanged: (previous: readonly GraphNode[], next: readonly GraphNode[]) => boolean, compute: (nodes: readonly GraphNode[]) => T): (nodes: readonly GraphNode[]) => T {
  let last: { nodes: readonly GraphNode[]; result: T } | undefined;
  return (nodes) => {
    const result = last && unchanged(last.nodes, nodes) ? last.result : compute(nodes);
    last = { nodes, result };
    return result;
  };
}

/** Each node keeps the very same position object and parent: selecting or editing data does. */
export function samePlaces(previous: readonly GraphNode[], next: readonly GraphNode[]): boolean {
  return sameNodesBy(previous, next, (a, b) => a.position === b.position && a.parentId === b.parentId);
}

/** Canvas positions (`canvasPositions`), worked out again only when a position or parent changed. */
export function createPositionsKeeper(compute: typeof canvasPositions = canvasPositions): (nodes: readonly GraphNode[]) => ReadonlyMap<string, Position> {
  return keptWhile(samePlaces, compute);
}
