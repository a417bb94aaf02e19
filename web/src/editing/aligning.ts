// Lining up the selected task nodes along one edge.
import type { Graph, GraphNode } from '../model/records';
import { nodeSize } from '../model/size';
import { nodesByIdOf } from './wires';
import { absolutePosition, fitFrames } from './positions';
import { selectedTaskNodes } from './selection';

export type AlignEdge = 'left' | 'right' | 'top' | 'bottom';
export const ALIGN_EDGES: readonly AlignEdge[] = ['left', 'right', 'top', 'bottom'];

/**
 * Moves the selected task nodes so that their chosen edges meet the outermost
 * one: the smallest left or top edge, the largest right or bottom edge.
 */
export function alignSelection<G extends Graph>(graph: G, edge: AlignEdge): G {
  const tasks = selectedTaskNodes(graph.nodes);
  if (tasks.length < 2) return graph;
  const nodesById = nodesByIdOf(graph.nodes);
  const axis = edge === 'left' || edge === 'right' ? 'x' : 'y';
  const far = edge === 'right' || edge === 'bottom';
  const values = new Map<string, number>();
  for (const node of tasks) {
    const size = nodeSize(node);
    values.set(node.id, absolutePosition(node, nodesById)[axis] + (far ? (axis === 'x' ? size.width : size.height) : 0));
  }
  const all = [...values.values()];
  // A reduce rather than Math.max(...all): spreading a huge selection would overflow the argument list.
  const target = all.reduce((best, value) => (far ? Math.max(best, value) : Math.min(best, value)));
  if (all.every((value) => value === target)) return graph;

  const nodes = graph.nodes.map((node): GraphNode => {
    const value = values.get(node.id);
    if (value === undefined || value === target) return node;
    return { ...node, position: { ...node.position, [axis]: node.position[axis] + target - value } };
  });
  return { ...graph, nodes: fitFrames(nodes) };
}
