// The graph operations behind the canvas's reports and the editing keys. Each
// returns the graph itself when nothing changes.
import type { EdgeChange, Node, NodeChange, Edge } from '@xyflow/react';
import { flowChanges } from '../../canvas/view/flowChanges';
import { groupSelection } from '../../editing/grouping';
import { dropIntoFrames } from '../../editing/moving';
import type { GraphOperation } from '../../editing/nested';
import { fitFrames } from '../../editing/positions';
import { deselect, deselectAll } from '../../editing/selection';
import { connectWire, insertDotIntoWire } from '../../editing/wires';
import { isSystemNodeId } from '../../model/builtins';
import { instantiateDefinition } from '../../model/factories';
import type { Graph, GraphNode, NodeDefinition, Position, TaskNode, Wire, WireArrow } from '../../model/records';

/** A task node for a definition, not yet placed. Project and library presets keep their template link. */
export function nodeForDefinition(definition: NodeDefinition & { id?: string }): TaskNode {
  const node = instantiateDefinition(definition, { x: 0, y: 0 });
  if (definition.id !== undefined && !isSystemNodeId(definition.id)) node.data = { ...node.data, templateId: definition.id };
  return node;
}

/**
 * Adds the node as the only selection; with a wire, the node (a dot) is also
 * spliced into it, and a refused splice drops the whole change.
 */
export function addNodeOperation(node: TaskNode, position: Position, dot?: { wireId: string; linkId: string }): GraphOperation {
  return (graph) => {
    const added: Graph = {
      ...graph,
      nodes: [...deselectAll(graph.nodes), { ...node, position, selected: true }],
      edges: deselectAll(graph.edges),
    };
    if (!dot) return added;
    const spliced = insertDotIntoWire(added, node.id, dot.wireId, dot.linkId);
    return spliced === added ? graph : spliced;
  };
}

const SIZE_KEYS = { image: 'imageSize', comment: 'commentSize', table: 'tableSize' } as const;

export function isUserResize(change: NodeChange): boolean {
  return change.type === 'dimensions' && change.resizing === true && change.setAttributes !== undefined && change.setAttributes !== false;
}

export interface NodeChangeOutcome {
  operation: GraphOperation;
  /** A position or a user resize: an undo step. */
  record: boolean;
  /** A position change reports the end of a drag. */
  dragEnded: boolean;
}

/** Keeps a user's resize: frames stop fitting to their members, sized cards remember their size. */
function keepResize(node: GraphNode): GraphNode {
  if (node.type === 'frame') return node.data.manualSize ? node : { ...node, data: { ...node.data, manualSize: true } };
  const sized = node as TaskNode & { width?: number; height?: number };
  const key = SIZE_KEYS[node.data.kind as keyof typeof SIZE_KEYS];
  if (!key || sized.width === undefined || sized.height === undefined) return node;
  return { ...node, data: { ...node.data, [key]: { width: sized.width, height: sized.height } } };
}

/** The canvas's node changes applied by the flow view's rules, plus what a resize means to the document. */
export function nodeChangesOperation(changes: readonly NodeChange[], inDrag: boolean): NodeChangeOutcome {
  const moved = changes.some((change) => change.type === 'position' && change.position !== undefined);
  const resized = new Set(changes.filter(isUserResize).map((change) => (change as { id: string }).id));
  const refit = (moved && !inDrag) || resized.size > 0;
  const operation: GraphOperation = (graph) => {
    let nodes = flowChanges().applyNodeChanges(changes as NodeChange<Node>[], graph.nodes as unknown as Node[]) as unknown as GraphNode[];
    if (resized.size > 0) nodes = nodes.map((node) => (resized.has(node.id) ? keepResize(node) : node));
    if (refit) nodes = fitFrames(nodes);
    return { ...graph, nodes };
  };
  return {
    operation,
    record: moved || resized.size > 0,
    dragEnded: changes.some((change) => change.type === 'position' && change.dragging === false),
  };
}

export function edgeChangesOperation(changes: readonly EdgeChange[]): GraphOperation {
  return (graph) => ({ ...graph, edges: flowChanges().applyEdgeChanges(changes as EdgeChange<Edge>[], graph.edges as unknown as Edge[]) as unknown as Wire[] });
}

/** While dragging without Alt, frames preview the fit their members will get. */
export const previewFitOperation: GraphOperation = (graph) => {
  const nodes = fitFrames(graph.nodes, { preview: true });
  return nodes === graph.nodes ? graph : { ...graph, nodes };
};

export const refitOperation: GraphOperation = (graph) => {
  const nodes = fitFrames(graph.nodes);
  return nodes === graph.nodes ? graph : { ...graph, nodes };
};

/**
 * The drop at the end of a drag: with Alt, moved nodes change frames;
 * otherwise frames refit. A dot dropped on a wire is spliced into it.
 */
export function dropOperation(movedIds: ReadonlySet<string>, transfer: boolean, dot?: { dotId: string; wireId: string; linkId: string }): GraphOperation {
  return (graph) => {
    const nodes = transfer ? dropIntoFrames(graph.nodes, movedIds) : fitFrames(graph.nodes);
    const dropped = nodes === graph.nodes ? graph : { ...graph, nodes };
    return dot ? insertDotIntoWire(dropped, dot.dotId, dot.wireId, dot.linkId) : dropped;
  };
}

export interface Connection {
  source: string;
  sourceHandle?: string | null;
  target: string;
  targetHandle?: string | null;
}

/** A new wire for a completed connection; nothing without both port handles. */
export function wireForConnection(connection: Connection, id: string, arrow: WireArrow): Wire | undefined {
  const { source, sourceHandle, target, targetHandle } = connection;
  if (!sourceHandle || !targetHandle) return undefined;
  return { id, source, sourceHandle, target, targetHandle, arrow };
}

export function connectOperation(wire: Wire): GraphOperation {
  return (graph) => connectWire(graph, wire);
}

/** A new frame around the selection; selected wires lose their selection. */
export function groupOperation(position: Position, id?: string): GraphOperation {
  return (graph) => ({ ...graph, nodes: groupSelection(graph.nodes, position, id), edges: graph.edges.map(deselect) });
}

/** Toggles one node's selection (tap-select mode). */
export function toggleNodeSelection(nodeId: string): GraphOperation {
  return (graph) => {
    const index = graph.nodes.findIndex((node) => node.id === nodeId);
    if (index < 0) return graph;
    const nodes = graph.nodes.slice();
    nodes[index] = { ...nodes[index], selected: !nodes[index].selected };
    return { ...graph, nodes };
  };
}
