// Values the editor recomputes on every drawing from its root record.
import { graphAt, locationKey, type CanvasLocation } from '../../editing/locations';
import { isBoundaryNode, selectedTaskNodes } from '../../editing/selection';
import type { Graph, GraphNode, Wire } from '../../model/records';
import { isDocumentDirty } from './documentState';
import { hasProjectFor } from '../../files/fileState';
import type { RootState } from './rootState';
import { activeLocationOf, canvasTabs, type TabSet } from '../../editing/canvasTabs';

export const EMPTY_GRAPH: Graph = Object.freeze({ nodes: Object.freeze([]), edges: Object.freeze([]) }) as unknown as Graph;

export interface SelectionFacts {
  selectedNodes: GraphNode[];
  selectedEdges: Wire[];
  /** More than one selected task node: the align keys apply. */
  canAlign: boolean;
  hasSelection: boolean;
  canRemove: boolean;
  canPack: boolean;
  canCopy: boolean;
}

/**
 * Whether packing has at least two task nodes to take. Without a selected
 * frame nothing nested is added, so the selected nodes tell it without a
 * pass over the whole graph.
 */
function packable(nodes: readonly GraphNode[], selectedNodes: readonly GraphNode[]): boolean {
  if (selectedNodes.length === 0) return false;
  if (selectedNodes.some((node) => node.type === 'frame')) return selectedTaskNodes(nodes).length >= 2;
  return selectedNodes.filter((node) => node.type === 'task' && !isBoundaryNode(node)).length >= 2;
}

function computeSelectionFacts(graph: Graph): SelectionFacts {
  const selectedNodes = graph.nodes.filter((node) => node.selected);
  const selectedEdges = graph.edges.filter((wire) => wire.selected);
  const removableNode = selectedNodes.some((node) => node.type === 'frame' || !isBoundaryNode(node));
  return {
    selectedNodes,
    selectedEdges,
    canAlign: selectedNodes.filter((node) => node.type === 'task').length > 1,
    hasSelection: selectedNodes.length > 0 || selectedEdges.length > 0,
    canRemove: selectedEdges.length > 0 || removableNode,
    // Packing takes selected nodes and what selected frames hold.
    canPack: packable(graph.nodes, selectedNodes),
    canCopy: removableNode,
  };
}

// The editor draws again for every change of its state, most of which leave
// the graph alone; its selection facts are worked out once per node and wire list.
const factsByNodes = new WeakMap<readonly GraphNode[], { edges: readonly Wire[]; facts: SelectionFacts }>();

export function selectionFacts(graph: Graph): SelectionFacts {
  const kept = factsByNodes.get(graph.nodes);
  if (kept && kept.edges === graph.edges) return kept.facts;
  const facts = computeSelectionFacts(graph);
  factsByNodes.set(graph.nodes, { edges: graph.edges, facts });
  return facts;
}

export interface DerivedEditor extends SelectionFacts {
  hasProject: boolean;
  dirty: boolean;
  tabs: TabSet;
  active: CanvasLocation | null;
  /** Empty text for the main canvas; meaningful only with an active canvas. */
  activeKey: string;
  graph: Graph;
  /** Nodes of the active canvas marked by a pending cut. */
  cutMarks: ReadonlySet<string> | undefined;
  canUndo: boolean;
  canRedo: boolean;
}

export function deriveEditor(state: RootState): DerivedEditor {
  const { project, history } = state.document;
  const hasProject = hasProjectFor(state.fileState);
  const tabs = canvasTabs(project, hasProject, state.subgraphTabs, state.closedTabs);
  const active = activeLocationOf(state.location, tabs.open);
  const activeKey = active ? locationKey(active) : '';
  const graph = (active && graphAt(project, active)) || EMPTY_GRAPH;
  const clipboard = state.clipboard;
  const cutMarks = active && clipboard?.cutIds && locationKey(clipboard.source) === activeKey ? clipboard.cutIds : undefined;
  return {
    hasProject,
    dirty: hasProject && isDocumentDirty(state.document),
    tabs,
    active,
    activeKey,
    graph,
    cutMarks,
    canUndo: history.undo.length > 0,
    canRedo: history.redo.length > 0,
    ...selectionFacts(graph),
  };
}

/** The key the canvas mounts under: a fresh canvas per install and per canvas. */
export function canvasMountKey(state: RootState, activeKey: string): string {
  return `${state.mount}:${activeKey}`;
}
