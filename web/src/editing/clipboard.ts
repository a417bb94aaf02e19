// The editor's own node clipboard: a self-contained fragment of one canvas with
// the templates it uses. A cut moves the cut nodes themselves on the first
// paste; a copy inserts new nodes with new ids.
import { createId } from '../model/ids';
import { parseGraph } from '../model/readGraph';
import { orderParentsFirst } from '../model/readGraphUtils';
import {
  MAX_GRAPH_DEPTH,
  type Box,
  type Graph,
  type GraphNode,
  type Position,
  type ProjectDocument,
  type TemplateBundle,
  type Wire,
} from '../model/records';
import { nodeSize } from '../model/size';
import { collectTemplates, definitionSignature, mergeTemplateBundle } from '../model/templates';
import { deleteNodes } from './deleting';
import { graphAt, locationKey, updateGraphAt, type CanvasLocation } from './locations';
import { fitFrames } from './positions';
import { deselectAll, selectionClosure } from './selection';
import { boundsOfBoxes, canvasPositions } from './view';

export interface ClipboardFragment {
  /** Nodes and wires only; top-level nodes at canvas positions. */
  fragment: Graph;
  /** The project templates the fragment's nodes refer to, at any depth. */
  templates: TemplateBundle;
  source: CanvasLocation;
  /** The copied node ids; present only after a cut and until the first paste. */
  cutIds?: ReadonlySet<string>;
  pasteCount: number;
}

function asSet(ids: Iterable<string>): ReadonlySet<string> {
  return ids instanceof Set ? (ids as ReadonlySet<string>) : new Set(ids);
}

/**
 * The nodes with these ids (a node whose parent stays behind becomes top-level
 * at its canvas position, and frames shrink to what was taken) and the wires
 * whose two ends were taken.
 */
export function extractFragment(graph: Graph, ids: Iterable<string>): Graph {
  const taken = asSet(ids);
  let positions: Map<string, Position> | undefined;
  const nodes: GraphNode[] = [];
  for (const node of graph.nodes) {
    if (!taken.has(node.id)) continue;
    if (node.parentId === undefined || taken.has(node.parentId)) {
      nodes.push(node);
      continue;
    }
    positions ??= canvasPositions(graph.nodes);
    const { parentId: _left, ...rest } = node;
    nodes.push({ ...rest, position: positions.get(node.id)! });
  }
  const edges = graph.edges.filter((wire) => taken.has(wire.source) && taken.has(wire.target));
  return { nodes: fitFrames(nodes), edges };
}

/** The selection of a graph (with everything in selected frames, no boundary node) as a fragment; nothing when empty. */
export function copySelection(project: ProjectDocument, graph: Graph, location: CanvasLocation, cut: boolean): ClipboardFragment | undefined {
  const ids = selectionClosure(graph.nodes);
  if (ids.size === 0) return undefined;
  const fragment = parseGraph(extractFragment(graph, ids));
  const clipboard: ClipboardFragment = { fragment, templates: collectTemplates(project, [fragment]), source: location, pasteCount: 0 };
  if (cut) clipboard.cutIds = ids;
  return clipboard;
}

/** The rectangle around all nodes, frames at their stored size; an empty rectangle at the origin for no nodes. */
export function fragmentBounds(graph: Graph): Box {
  const positions = canvasPositions(graph.nodes);
  const boxes = graph.nodes.map((node): Box => {
    const size = node.type === 'frame' ? { width: node.width, height: node.height } : nodeSize(node);
    return { ...positions.get(node.id)!, ...size };
  });
  return boundsOfBoxes(boxes) ?? { x: 0, y: 0, width: 0, height: 0 };
}

/** How far each further paste lands from the one before. */
export const PASTE_STEP = 28;

/**
 * The offset a paste adds to the fragment: on its own canvas a growing step
 * off the original, elsewhere at `base` (the spot that centres it in view) and
 * then stepped.
 */
export function pasteOffset(bounds: Box, base: Position, sameCanvas: boolean, pasteCount: number): Position {
  const step = PASTE_STEP * (sameCanvas ? pasteCount + 1 : pasteCount);
  return { x: base.x - bounds.x + step, y: base.y - bounds.y + step };
}

/** True when the target graph lies inside a packed node that is being cut. */
export function isPasteIntoCutNode(clipboard: ClipboardFragment, location: CanvasLocation): boolean {
  const { cutIds, source } = clipboard;
  if (!cutIds || location.canvasId !== source.canvasId || location.path.length <= source.path.length) return false;
  if (!source.path.every((id, i) => location.path[i] === id)) return false;
  return cutIds.has(location.path[source.path.length]);
}

function withSelected<T extends { selected?: boolean }>(item: T, selected: boolean): T {
  return Boolean(item.selected) === selected ? item : { ...item, selected };
}

/**
 * Inserts the fragment with new node, frame and wire ids, its top-level nodes
 * moved by the offset, selected, and everything else deselected. Port ids and
 * packed insides keep their ids. Always a new graph.
 */
export function insertFragment<G extends Graph>(graph: G, fragment: Graph, offset: Position): G {
  const newIds = new Map<string, string>();
  for (const node of fragment.nodes) newIds.set(node.id, createId(node.type === 'frame' ? 'group' : 'node'));
  const inserted = fragment.nodes.map((node): GraphNode => {
    const { parentId, ...rest } = node;
    const id = newIds.get(node.id)!;
    const parent = parentId === undefined ? undefined : newIds.get(parentId);
    // A member keeps its place in its frame; the fragment's frames were fitted when it was made.
    if (parent !== undefined) return { ...rest, id, parentId: parent, selected: true } as GraphNode;
    return { ...rest, id, position: { x: node.position.x + offset.x, y: node.position.y + offset.y }, selected: true } as GraphNode;
  });
  const wires: Wire[] = [];
  for (const wire of fragment.edges) {
    const source = newIds.get(wire.source);
    const target = newIds.get(wire.target);
    if (source === undefined || target === undefined) continue;
    const { selected: _selected, ...rest } = wire;
    wires.push({ ...rest, id: createId('link'), source, target });
  }
  return {
    ...graph,
    nodes: orderParentsFirst([...deselectAll(graph.nodes), ...inserted]),
    edges: [...deselectAll(graph.edges), ...wires],
  };
}

/** Moves the cut nodes by the offset within their own graph and makes them the selection. */
export function moveCutNodes<G extends Graph>(graph: G, cutIds: ReadonlySet<string>, offset: Position): G {
  const nodes = graph.nodes.map((node) => {
    const cut = cutIds.has(node.id);
    const moves = cut && (node.parentId === undefined || !cutIds.has(node.parentId));
    const moved = moves ? { ...node, position: { x: node.position.x + offset.x, y: node.position.y + offset.y } } : node;
    return withSelected(moved, cut);
  });
  return { ...graph, nodes: fitFrames(nodes), edges: deselectAll(graph.edges) };
}

/** The cut nodes still in their source graph, or nothing. */
function liveCut(project: ProjectDocument, clipboard: ClipboardFragment): { source: Graph; cutIds: ReadonlySet<string> } | undefined {
  const { cutIds } = clipboard;
  if (!cutIds) return undefined;
  const source = graphAt(project, clipboard.source);
  if (!source || !source.nodes.some((node) => cutIds.has(node.id))) return undefined;
  return { source, cutIds };
}

/** What a paste would insert now: the cut nodes as they are, else the stored fragment. */
export function liveClipboardFragment(project: ProjectDocument, clipboard: ClipboardFragment): Graph {
  const live = liveCut(project, clipboard);
  return live ? extractFragment(live.source, live.cutIds) : clipboard.fragment;
}

function renameTemplateIds(graph: Graph, renamed: ReadonlyMap<string, string>, depth = 0): Graph {
  if (depth > MAX_GRAPH_DEPTH) return graph;
  const nodes = graph.nodes.map((node): GraphNode => {
    if (node.type !== 'task') return node;
    const { templateId, subgraph } = node.data;
    const id = templateId === undefined ? undefined : renamed.get(templateId);
    const inside = subgraph && renameTemplateIds(subgraph, renamed, depth + 1);
    if (id === undefined && inside === subgraph) return node;
    const data = { ...node.data };
    if (id !== undefined) data.templateId = id;
    if (inside) data.subgraph = inside;
    return { ...node, data };
  });
  return nodes.some((node, i) => node !== graph.nodes[i]) ? { ...graph, nodes } : graph;
}

function signatureOrNothing(definition: Parameters<typeof definitionSignature>[0]): string | undefined {
  try {
    return definitionSignature(definition);
  } catch {
    return undefined;
  }
}

/**
 * Gives a clipboard template a new id where the project has another definition
 * under the same id, and points the fragment's nodes and the templates' own
 * insides at the new ids.
 */
function resolveTemplateConflicts(project: ProjectDocument, fragment: Graph, bundle: TemplateBundle): { fragment: Graph; bundle: TemplateBundle } {
  const own = new Map(project.templates.map((template) => [template.id, template]));
  const renamed = new Map<string, string>();
  for (const template of bundle.templates) {
    const existing = own.get(template.id);
    if (!existing || renamed.has(template.id)) continue;
    const mine = signatureOrNothing(existing);
    if (mine === undefined || mine !== signatureOrNothing(template)) renamed.set(template.id, createId('template'));
  }
  if (renamed.size === 0) return { fragment, bundle };
  const templates = bundle.templates.map((template) => {
    const next = { ...template, id: renamed.get(template.id) ?? template.id };
    if (template.subgraph) next.subgraph = renameTemplateIds(template.subgraph, renamed);
    return next;
  });
  return { fragment: renameTemplateIds(fragment, renamed), bundle: { ...bundle, templates } };
}

/**
 * Pastes at a location with its top-left moved by the offset. A cut whose nodes
 * still exist moves them (within their canvas, or out of the source into the
 * target with new ids); otherwise the fragment is inserted as a copy, with its
 * templates merged. The same project when the location does not resolve or lies
 * inside a node being cut. The nesting limit is the updater's to keep.
 */
export function pasteFragment(project: ProjectDocument, location: CanvasLocation, clipboard: ClipboardFragment, offset: Position): ProjectDocument {
  if (!graphAt(project, location) || isPasteIntoCutNode(clipboard, location)) return project;
  const live = liveCut(project, clipboard);
  if (live) {
    const { source, cutIds } = live;
    if (locationKey(location) === locationKey(clipboard.source)) {
      return updateGraphAt(project, location, (graph) => moveCutNodes(graph, cutIds, offset));
    }
    const taken = parseGraph(extractFragment(source, cutIds));
    const removed = updateGraphAt(project, clipboard.source, (graph) => deleteNodes(graph, cutIds));
    return updateGraphAt(removed, location, (graph) => insertFragment(graph, taken, offset));
  }
  const { fragment, bundle } = resolveTemplateConflicts(project, clipboard.fragment, clipboard.templates);
  const merged = mergeTemplateBundle(project, bundle);
  return updateGraphAt(merged, location, (graph) => insertFragment(graph, fragment, offset));
}
