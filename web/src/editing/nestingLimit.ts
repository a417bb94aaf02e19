// The nesting limit of packed nodes, kept where every change of a project
// passes (the editor's updater and an automation run) rather than by each
// edit: packing, pasting and adding presets all nest, and so may edits yet to
// come. A change that breaks it would leave a project its own writer refuses.
import { MAX_GRAPH_DEPTH, type Graph, type GraphNode, type ProjectDocument } from '../model/records';

/** Why such a change is refused; the number is `MAX_GRAPH_DEPTH`. */
export const NESTING_LIMIT_MESSAGE = '打包节点最多只能嵌套 64 层。';

/**
 * What `before` held in the place of an item: `inside` of the item with the
 * same id, found first at the same index (most edits keep the order), else
 * in a map of only the items that have one, so a long list of plain nodes
 * costs one pass at most.
 */
function insidesBefore<T extends { id: string }>(before: readonly T[] | undefined, inside: (item: T) => Graph | undefined): (id: string, index: number) => Graph | undefined {
  let byId: Map<string, Graph> | undefined;
  return (id, index) => {
    if (!before) return undefined;
    if (before[index]?.id === id) return inside(before[index]);
    if (!byId) {
      byId = new Map();
      for (const item of before) {
        const graph = inside(item);
        if (graph) byId.set(item.id, graph);
      }
    }
    return byId.get(id);
  };
}

const packedInside = (node: GraphNode) => (node.type === 'task' ? node.data.subgraph : undefined);

type Pending = readonly [graph: Graph, before: Graph | undefined, level: number];

/**
 * True when `next` nests a packed node's inside more than `MAX_GRAPH_DEPTH`
 * levels below its canvas (templates' insides start at level 1), as the
 * reader and writer count. Only what differs from `previous` is walked: a
 * graph or inside that `previous` held in the same place is taken as it was,
 * so an edit that adds no packed node costs one pass over the nodes it
 * changed.
 */
export function exceedsNestingLimit(next: ProjectDocument, previous: ProjectDocument): boolean {
  if (next === previous) return false;
  const pending: Pending[] = [[next, previous, 0]];
  if (next.canvases !== previous.canvases) {
    const before = insidesBefore(previous.canvases, (canvas) => canvas.graph);
    next.canvases.forEach((canvas, i) => pending.push([canvas.graph, before(canvas.id, i), 0]));
  }
  if (next.templates !== previous.templates) {
    const before = insidesBefore(previous.templates, (template) => template.subgraph);
    next.templates.forEach((template, i) => {
      if (template.subgraph) pending.push([template.subgraph, before(template.id, i), 1]);
    });
  }
  while (pending.length > 0) {
    const [graph, before, level] = pending.pop()!;
    if (graph === before) continue;
    if (level > MAX_GRAPH_DEPTH) return true;
    if (graph.nodes === before?.nodes) continue;
    const insideBefore = insidesBefore(before?.nodes, packedInside);
    const { nodes } = graph;
    const kept = before?.nodes;
    for (let i = 0; i < nodes.length; i += 1) {
      const node = nodes[i];
      // A node kept in its place keeps its inside.
      if (node === kept?.[i] || node.type !== 'task' || !node.data.subgraph) continue;
      const was = insideBefore(node.id, i);
      if (was !== node.data.subgraph) pending.push([node.data.subgraph, was, level + 1]);
    }
  }
  return false;
}
