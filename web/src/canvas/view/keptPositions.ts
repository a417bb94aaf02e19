// Results worked out from a graph's node list that are kept while what they
// depend on stays (the previous result is answered, the very same object, so
// that what depends on it alone is skipped too) or patched where an edit
// touched a few nodes.
import type { GraphNode, Position } from '../../model/records';
import { canvasPositions } from '../../editing/view';
import { changedPlaces } from '../../editing/listChanges';
import { patchMap } from '../../editing/patchedMap';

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

/**
 * The positions of `previous` patched for `next`, when a few nodes other than
 * frames moved or changed frame: no node lies in one of them, so only their
 * own positions change. Undefined otherwise.
 */
function patchedPositions(previous: readonly GraphNode[], positions: ReadonlyMap<string, Position>, next: readonly GraphNode[]): ReadonlyMap<string, Position> | undefined {
  const places = changedPlaces(previous, next, (a, b) => a.position === b.position && a.parentId === b.parentId);
  if (!places) return undefined;
  const changes: [string, Position][] = [];
  for (const place of places) {
    const node = next[place];
    if (node.type === 'frame' || previous[place].type === 'frame') return undefined;
    if (node.parentId === undefined) {
      changes.push([node.id, node.position]);
      continue;
    }
    const parent = positions.get(node.parentId);
    if (!parent) return undefined;
    changes.push([node.id, { x: parent.x + node.position.x, y: parent.y + node.position.y }]);
  }
  return changes.length === 0 ? positions : patchMap(positions, changes);
}

/**
 * Canvas positions (`canvasPositions`), worked out again only when a position
 * or parent changed, and then only for the nodes that moved while those are
 * a few nodes other than frames.
 */
export function createPositionsKeeper(compute: typeof canvasPositions = canvasPositions): (nodes: readonly GraphNode[]) => ReadonlyMap<string, Position> {
  let last: { nodes: readonly GraphNode[]; result: ReadonlyMap<string, Position> } | undefined;
  return (nodes) => {
    const result = (last && patchedPositions(last.nodes, last.result, nodes)) ?? compute(nodes);
    last = { nodes, result };
    return result;
  };
}
