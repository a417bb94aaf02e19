// Frames: making a new one around the selection, moving a node into or out of
// one, and collapsing nodes and frames.
import { createFrame } from '../model/factories';
import { createId } from '../model/ids';
import { orderParentsFirst } from '../model/readGraphUtils';
import type { FrameNode, Graph, GraphNode, Position } from '../model/records';
import { nodesByIdOf } from './wires';
import { absolutePosition, fitFrames, hasAncestorIn, reparentNode } from './positions';
import { deselect } from './selection';

/**
 * Wraps the selected nodes in a new frame, which becomes the only selected
 * node. The frame sits inside the selection's common parent when there is one;
 * `position` only matters for an empty frame, since fitting wraps the members.
 */
export function groupSelection(nodes: GraphNode[], position: Position, id: string = createId('group')): GraphNode[] {
  const nodesById = nodesByIdOf(nodes);
  const selected = new Set<string>();
  for (const node of nodes) if (node.selected) selected.add(node.id);
  const tops = nodes.filter((node) => node.selected && !hasAncestorIn(node, nodesById, selected));

  const parentId = tops[0]?.parentId;
  const candidate = parentId === undefined ? undefined : nodesById.get(parentId);
  const parent = candidate?.type === 'frame' && tops.every((node) => node.parentId === parentId) ? candidate : undefined;

  let framePosition = position;
  if (parent) {
    const origin = absolutePosition(parent, nodesById);
    framePosition = { x: position.x - origin.x, y: position.y - origin.y };
  }
  const group: FrameNode = { ...createFrame(framePosition, id), selected: true };
  if (parent) group.parentId = parent.id;

  const topIds = new Set(tops.map((node) => node.id));
  const updated = nodes.map((node) => {
    if (topIds.has(node.id)) return { ...reparentNode(node, group, nodesById), selected: false };
    return deselect(node);
  });
  return fitFrames(orderParentsFirst([group, ...updated]));
}

/**
 * Moves a node into a frame, or out of it to the frame's own parent, keeping
 * its place on the canvas. Refused (same list) when that would nest a frame in
 * itself or the node is not a direct member of the frame it leaves.
 */
export function moveNodeToFrame(nodes: GraphNode[], frameId: string, nodeId: string, into: boolean): GraphNode[] {
  if (frameId === nodeId) return nodes;
  const nodesById = nodesByIdOf(nodes);
  const frame = nodesById.get(frameId);
  const node = nodesById.get(nodeId);
  if (!frame || frame.type !== 'frame' || !node) return nodes;
  if (into && hasAncestorIn(frame, nodesById, new Set([nodeId]))) return nodes;
  if (!into && node.parentId !== frameId) return nodes;

  let target: FrameNode | undefined;
  if (into) {
    target = frame;
  } else if (frame.parentId !== undefined) {
    const outer = nodesById.get(frame.parentId);
    target = outer?.type === 'frame' ? outer : undefined;
  }
  if (node.parentId === target?.id) return nodes;
  const moved = reparentNode(node, target, nodesById);
  return fitFrames(orderParentsFirst(nodes.map((item) => (item.id === nodeId ? moved : item))));
}

/**
 * Collapses or expands a node or frame (toggles when `collapsed` is not
 * given). Collapsing a frame deselects everything hidden inside it.
 */
export function toggleCollapsed<G extends Graph>(graph: G, id: string, collapsed?: boolean): G {
  const index = graph.nodes.findIndex((node) => node.id === id);
  if (index < 0) return graph;
  const node = graph.nodes[index];
  if (node.type === 'task' && node.data.kind === 'dot') return graph;
  const next = collapsed ?? !node.data.collapsed;
  if (next === node.data.collapsed) return graph;

  const hidden = new Set<string>();
  if (node.type === 'frame' && next) {
    hidden.add(node.id);
    for (const item of graph.nodes) if (item.parentId !== undefined && hidden.has(item.parentId)) hidden.add(item.id);
    hidden.delete(node.id);
  }
  const nodes = graph.nodes.map((item, i): GraphNode => {
    if (i === index) return { ...item, data: { ...item.data, collapsed: next } } as GraphNode;
    return hidden.has(item.id) ? deselect(item) : item;
  });
  return { ...graph, nodes: fitFrames(nodes) };
}
