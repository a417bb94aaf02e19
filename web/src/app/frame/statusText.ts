// Texts of the status bar: counts of the graph and a short account of the selection.
import { translate, type Language } from '../../i18n';
import { frameTitle, nodeTitle } from '../../model/factories';
import type { GraphNode, Wire } from '../../model/records';
import { changedPlaces } from '../../editing/listChanges';
import { nodesByIdOf, resolveWire } from '../../editing/wires';
import { wireLabel } from '../../canvas/wires/wireLabel';

const NAMED_OBJECTS = 3;

export function graphCounts(graph: { nodes: readonly GraphNode[]; edges: readonly Wire[] }): { tasks: number; wires: number } {
  let tasks = 0;
  for (const node of graph.nodes) if (node.type === 'task') tasks += 1;
  return { tasks, wires: graph.edges.length };
}

/**
 * `graphCounts`, kept from call to call: when only a few node records were
 * replaced (a selection, an edit), only those are counted again.
 */
export function createGraphCounter(): (graph: { nodes: readonly GraphNode[]; edges: readonly Wire[] }) => { tasks: number; wires: number } {
  let last: { nodes: readonly GraphNode[]; tasks: number } | undefined;
  return (graph) => {
    const places = last ? changedPlaces(last.nodes, graph.nodes) : undefined;
    let tasks: number;
    if (last && places) {
      tasks = last.tasks;
      for (const index of places) tasks += Number(graph.nodes[index].type === 'task') - Number(last.nodes[index].type === 'task');
    } else tasks = graphCounts(graph).tasks;
    last = { nodes: graph.nodes, tasks };
    return { tasks, wires: graph.edges.length };
  };
}

/**
 * Names of the first three selected objects: nodes in graph order, then wires
 * to fill up. `selected` need not be in graph order.
 */
export function selectionNames(
  nodes: readonly GraphNode[],
  selected: readonly GraphNode[],
  selectedEdges: readonly Wire[],
): string[] {
  const ids = new Set(selected.map((node) => node.id));
  const names: string[] = [];
  // Every response redraws the status bar: a large graph is read no further than its selected nodes.
  const wanted = Math.min(ids.size, NAMED_OBJECTS);
  for (const node of nodes) {
    if (names.length === wanted) break;
    if (!ids.has(node.id)) continue;
    names.push(node.type === 'frame' ? frameTitle(node.data) : nodeTitle(node.data));
  }
  if (names.length === NAMED_OBJECTS || selectedEdges.length === 0) return names;
  const byId = nodesByIdOf(nodes);
  for (const wire of selectedEdges) {
    if (names.length === NAMED_OBJECTS) break;
    const ends = resolveWire(byId, wire);
    names.push(ends ? wireLabel(ends, wire.arrow) : translate('连线'));
  }
  return names;
}

export function joinNames(names: readonly string[], language: Language): string {
  return names.join(language === 'en' ? ', ' : '、');
}

export function selectionSummary(selected: readonly GraphNode[], selectedEdges: readonly Wire[]): string {
  const tasks = selected.filter((node) => node.type === 'task').length;
  const groups = selected.length - tasks;
  const wires = selectedEdges.length;
  const parts: string[] = [];
  if (tasks > 0) parts.push(translate('{0} 个节点', tasks));
  if (groups > 0) parts.push(translate('{0} 个分组', groups));
  if (wires > 0) parts.push(translate('{0} 条连线', wires));
  if (parts.length === 0) return translate('0 项');
  if (parts.length === 1) return parts[0];
  const total = tasks + groups + wires;
  return tasks > 0 ? translate('{0} 项（{1} 个节点）', total, tasks) : translate('{0} 项', total);
}

/** More objects are selected than the names show. */
export function selectionTruncated(selected: readonly GraphNode[], selectedEdges: readonly Wire[]): boolean {
  return selected.length + selectedEdges.length > NAMED_OBJECTS;
}
