// Project-wide search for task nodes by name, port name or comment text, and
// bringing a found node into view.
import { translate } from '../i18n';
import { nodeTitle } from '../model/factories';
import { MAX_GRAPH_DEPTH, MIN_ZOOM, type Graph, type ProjectDocument, type Size, type TaskNode, type Viewport } from '../model/records';
import { nodeSize } from '../model/size';
import { MAIN_LOCATION, locationKey, type CanvasLocation } from './locations';
import { fitFrames } from './positions';
import { setSelection } from './selection';
import { canvasPositions } from './view';

export const SEARCH_SCOPES = ['name', 'attribute', 'comment'] as const;
export type SearchScope = (typeof SEARCH_SCOPES)[number];

/** Source texts of the scope labels; translate when drawn. */
export const SEARCH_SCOPE_LABELS: Readonly<Record<SearchScope, string>> = Object.freeze({
  name: '节点名称',
  attribute: '属性名称',
  comment: 'Comment',
});

export const SEARCH_SUGGESTION_LIMIT = 10;

export interface SearchNodeChip {
  id: string;
  title: string;
  color: string;
}

export interface SearchMatch {
  /** Location key, node id and port id (empty when none), joined with ":". */
  key: string;
  location: CanvasLocation;
  /** The canvas path as text, e.g. "Main canvas / Packed node". */
  canvasTitle: string;
  node: SearchNodeChip;
  previous?: SearchNodeChip;
  next?: SearchNodeChip;
  /** The port whose name matched (scope "attribute"). */
  portId?: string;
  text: string;
  /** Position and length of the first occurrence in `text`. */
  offset: number;
  length: number;
}

const SPECIAL_CHARACTERS = /[.*+?^${}()|[\]\\]/g;

function chip(node: TaskNode): SearchNodeChip {
  return { id: node.id, title: nodeTitle(node.data), color: node.data.color };
}

/** The texts of a node searched in a scope, each with the port it names. */
function searchedTexts(node: TaskNode, scope: SearchScope): Array<{ text: string; portId?: string }> {
  const { data } = node;
  if (scope === 'name') return [{ text: nodeTitle(data) }];
  if (scope === 'comment') return data.kind === 'comment' && data.note ? [{ text: data.note }] : [];
  // An in=out node's outputs repeat its inputs.
  const ports = data.inEqualsOut ? data.inputs : [...data.inputs, ...data.outputs];
  return ports.map((port) => ({ text: port.name, portId: port.id }));
}

/** Each node's first upstream and downstream neighbour over wires between task nodes. */
function neighbours(graph: Graph): { previous: Map<string, TaskNode>; next: Map<string, TaskNode> } {
  const tasks = new Map<string, TaskNode>();
  for (const node of graph.nodes) if (node.type === 'task') tasks.set(node.id, node);
  const previous = new Map<string, TaskNode>();
  const next = new Map<string, TaskNode>();
  for (const wire of graph.edges) {
    const source = tasks.get(wire.source);
    const target = tasks.get(wire.target);
    if (!source || !target) continue;
    if (!previous.has(target.id)) previous.set(target.id, source);
    if (!next.has(source.id)) next.set(source.id, target);
  }
  return { previous, next };
}

interface PendingGraph {
  graph: Graph;
  location: CanvasLocation;
  canvasTitle: string;
}

function matchesIn({ graph, location, canvasTitle }: PendingGraph, scope: SearchScope, pattern: RegExp): SearchMatch[] {
  const matches: SearchMatch[] = [];
  const key = locationKey(location);
  let links: ReturnType<typeof neighbours> | undefined;
  for (const node of graph.nodes) {
    if (node.type !== 'task') continue;
    for (const { text, portId } of searchedTexts(node, scope)) {
      const found = pattern.exec(text);
      if (!found) continue;
      links ??= neighbours(graph);
      const match: SearchMatch = {
        key: `${key}:${node.id}:${portId ?? ''}`,
        location,
        canvasTitle,
        node: chip(node),
        text,
        offset: found.index,
        length: found[0].length,
      };
      const previous = links.previous.get(node.id);
      const next = links.next.get(node.id);
      if (previous) match.previous = chip(previous);
      if (next) match.next = chip(next);
      if (portId !== undefined) match.portId = portId;
      matches.push(match);
    }
  }
  return matches;
}

/**
 * Finds the query, taken literally and without regard to case, in the task
 * nodes of every graph of the project: the main canvas, then each canvas, each
 * graph's own matches before those inside its packed nodes.
 */
export function searchNodes(project: ProjectDocument, scope: SearchScope, query: string): SearchMatch[] {
  const trimmed = query.trim();
  if (!trimmed) return [];
  const pattern = new RegExp(trimmed.replace(SPECIAL_CHARACTERS, '\\$&'), 'iu');

  // A stack walked depth first, children pushed in reverse, gives each graph's
  // matches before those of its packed nodes, in node order, without recursion.
  const stack: PendingGraph[] = [];
  for (let i = project.canvases.length - 1; i >= 0; i -= 1) {
    const canvas = project.canvases[i];
    stack.push({ graph: canvas.graph, location: { canvasId: canvas.id, path: [] }, canvasTitle: canvas.title });
  }
  stack.push({ graph: project, location: MAIN_LOCATION, canvasTitle: project.title || translate('主画布') });

  const matches: SearchMatch[] = [];
  while (stack.length > 0) {
    const pending = stack.pop()!;
    for (const match of matchesIn(pending, scope, pattern)) matches.push(match);
    if (pending.location.path.length >= MAX_GRAPH_DEPTH) continue;
    const { nodes } = pending.graph;
    for (let i = nodes.length - 1; i >= 0; i -= 1) {
      const node = nodes[i];
      if (node.type !== 'task' || !node.data.subgraph) continue;
      const inside = node.data.subgraph;
      stack.push({
        graph: inside,
        location: { ...pending.location, path: [...pending.location.path, node.id] },
        canvasTitle: `${pending.canvasTitle} / ${inside.title || nodeTitle(node.data)}`,
      });
    }
  }
  return matches;
}

/**
 * Expands the frames around a task node (and the node itself unless only its
 * name was searched) and makes it the only selection.
 */
export function revealNode<G extends Graph>(graph: G, nodeId: string, scope: SearchScope): G {
  const byId = new Map(graph.nodes.map((node) => [node.id, node]));
  const target = byId.get(nodeId);
  if (!target || target.type !== 'task') return graph;
  const expand = new Set<string>();
  if (target.data.collapsed && scope !== 'name') expand.add(target.id);
  let parentId = target.parentId;
  // Bounded by the node count, so a parent cycle in a broken graph cannot hang.
  for (let steps = 0; parentId !== undefined && steps < graph.nodes.length; steps += 1) {
    const parent = byId.get(parentId);
    if (!parent) break;
    if (parent.data.collapsed) expand.add(parent.id);
    parentId = parent.parentId;
  }
  let result: G = graph;
  if (expand.size > 0) {
    const nodes = graph.nodes.map((node) =>
      expand.has(node.id) ? ({ ...node, data: { ...node.data, collapsed: false } } as typeof node) : node,
    );
    result = { ...graph, nodes: fitFrames(nodes) };
  }
  return setSelection(result, [nodeId], []);
}

/** A viewport centring the node at most at 100 %, with 36 units of margin around a large node. */
export function centerOnNode(graph: Graph, nodeId: string, size: Partial<Size>): Viewport | undefined {
  const node = graph.nodes.find((candidate) => candidate.id === nodeId);
  if (!node || !size.width || !size.height) return undefined;
  const position = canvasPositions(graph.nodes).get(nodeId)!;
  const { width, height } = nodeSize(node);
  const zoom = Math.max(MIN_ZOOM, Math.min(1, size.width / (width + 72), size.height / (height + 72)));
  return {
    x: size.width / 2 - (position.x + width / 2) * zoom,
    y: size.height / 2 - (position.y + height / 2) * zoom,
    zoom,
  };
}
