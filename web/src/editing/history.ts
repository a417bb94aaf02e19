// The undo history of the open project. Projects are immutable, so a step is
// one reference; revisions number every document state so the editor can tell
// whether the current one is the one it saved.
import { MAX_GRAPH_DEPTH, type Graph, type GraphNode, type ProjectDocument, type TaskNode } from '../model/records';

export const HISTORY_LIMIT = 100;

export interface HistoryEntry {
  project: ProjectDocument;
  /** The revision this project had. */
  revision: number;
}

export interface EditHistory {
  /** Oldest first, at most `HISTORY_LIMIT` entries. */
  undo: HistoryEntry[];
  /** The most recently undone last. */
  redo: HistoryEntry[];
  revision: number;
  /** The highest revision ever handed out here; only grows, so no revision is reused. */
  sequence: number;
  /** The edit group of the last recorded edit, compared by identity. */
  group?: unknown;
}

export type HistoryDirection = 'undo' | 'redo';

/** 0 for a freshly opened document, 1 for one that starts out unsaved. */
export function createHistory(revision = 0): EditHistory {
  return { undo: [], redo: [], revision, sequence: revision };
}

/**
 * Records an edit, given the project as it was before it. An edit with the same
 * group as the last one merges into its step, so one undo goes back to before
 * the first edit of the group; every edit still gets a new revision.
 */
export function recordEdit(history: EditHistory, previousProject: ProjectDocument, group?: unknown): EditHistory {
  const merge = group !== undefined && history.group === group;
  const undo = merge ? history.undo : [...history.undo, { project: previousProject, revision: history.revision }].slice(-HISTORY_LIMIT);
  const next: EditHistory = { undo, redo: [], revision: history.sequence + 1, sequence: history.sequence + 1 };
  if (group !== undefined) next.group = group;
  return next;
}

/**
 * Undoes or redoes one step; nothing when there is none. The restored project
 * keeps the viewports the user has now, and the next edit always starts a new
 * step.
 */
export function stepHistory(
  history: EditHistory,
  currentProject: ProjectDocument,
  direction: HistoryDirection,
): { history: EditHistory; project: ProjectDocument } | undefined {
  const from = history[direction];
  const entry = from.at(-1);
  if (!entry) return undefined;
  const current: HistoryEntry = { project: currentProject, revision: history.revision };
  const taken = from.slice(0, -1);
  const undo = direction === 'undo' ? taken : [...history.undo, current];
  const redo = direction === 'redo' ? taken : [...history.redo, current];
  return {
    history: { undo, redo, revision: entry.revision, sequence: history.sequence },
    project: keepProjectViewports(entry.project, currentProject),
  };
}

function isPacked(node: GraphNode): node is TaskNode & { data: { subgraph: Graph } } {
  return node.type === 'task' && node.data.subgraph !== undefined;
}

function keepViewports<G extends Graph>(restored: G, current: Graph, depth: number): G {
  if (restored === current) return restored;
  let nodes = restored.nodes;
  // Insides deeper than any readable document are left as they are.
  if (nodes !== current.nodes && depth < MAX_GRAPH_DEPTH && nodes.some(isPacked)) {
    const currentPacked = new Map<string, Graph>();
    for (const node of current.nodes) if (isPacked(node)) currentPacked.set(node.id, node.data.subgraph);
    let changed = false;
    const kept = nodes.map((node) => {
      if (!isPacked(node)) return node;
      const other = currentPacked.get(node.id);
      if (!other) return node;
      const subgraph = keepViewports(node.data.subgraph, other, depth + 1);
      if (subgraph === node.data.subgraph) return node;
      changed = true;
      return { ...node, data: { ...node.data, subgraph } };
    });
    if (changed) nodes = kept;
  }
  if (nodes === restored.nodes && restored.viewport === current.viewport) return restored;
  const { viewport: _restoredView, ...rest } = restored;
  const result = { ...rest, nodes } as G;
  if (current.viewport) result.viewport = current.viewport;
  return result;
}

/**
 * The restored graph with the current graph's viewport, also inside packed
 * nodes matched by id. A packed node that no longer exists keeps its own.
 */
export function keepGraphViewports<G extends Graph>(restoredGraph: G, currentGraph: Graph): G {
  return keepViewports(restoredGraph, currentGraph, 0);
}

/** `keepGraphViewports` for the main canvas and for every canvas matched by id. */
export function keepProjectViewports(restoredProject: ProjectDocument, currentProject: ProjectDocument): ProjectDocument {
  const main = keepGraphViewports(restoredProject, currentProject);
  const restoredCanvases = restoredProject.canvases;
  if (restoredCanvases === currentProject.canvases || restoredCanvases.length === 0) return main;
  const currentGraphs = new Map(currentProject.canvases.map((canvas) => [canvas.id, canvas.graph]));
  let changed = false;
  const canvases = restoredCanvases.map((canvas) => {
    const other = currentGraphs.get(canvas.id);
    if (!other) return canvas;
    const graph = keepGraphViewports(canvas.graph, other);
    if (graph === canvas.graph) return canvas;
    changed = true;
    return { ...canvas, graph };
  });
  return changed ? { ...main, canvases } : main;
}
