// Viewports that fit a graph, or its selection, into the visible canvas.
import { MIN_ZOOM, type Box, type Graph, type GraphNode, type Position, type Size, type Viewport } from '../model/records';
import { nodeSize } from '../model/size';
import { absolutePosition, effectiveNodeStates } from './positions';

/** Share of the bounds added as margin: 16 % on each side. */
const FIT_MARGIN = 1.32;
const FIT_MAX_ZOOM = 1.04;

/**
 * Canvas positions of all nodes in one pass. Parents come first in a graph's
 * list, so each parent's position is known when its members are reached; a
 * list out of that order falls back to walking the chain.
 */
export function canvasPositions(nodes: readonly GraphNode[]): Map<string, Position> {
  const positions = new Map<string, Position>();
  let byId: Map<string, GraphNode> | undefined;
  for (const node of nodes) {
    if (node.parentId === undefined) {
      positions.set(node.id, node.position);
      continue;
    }
    const parent = positions.get(node.parentId);
    if (parent) {
      positions.set(node.id, { x: parent.x + node.position.x, y: parent.y + node.position.y });
    } else {
      byId ??= new Map(nodes.map((candidate) => [candidate.id, candidate]));
      positions.set(node.id, absolutePosition(node, byId));
    }
  }
  return positions;
}

/** The smallest rectangle around the boxes; nothing for no boxes. */
export function boundsOfBoxes(boxes: Iterable<Box>): Box | undefined {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const box of boxes) {
    minX = Math.min(minX, box.x);
    minY = Math.min(minY, box.y);
    maxX = Math.max(maxX, box.x + box.width);
    maxY = Math.max(maxY, box.y + box.height);
  }
  if (minX === Infinity) return undefined;
  return { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
}

function hasArea(size: Partial<Size> | undefined): size is Size {
  return Boolean(size?.width) && Boolean(size?.height);
}

/**
 * A viewport showing the visible nodes (or, with `selection`, the selected
 * nodes and the ends of selected wires, a hidden one standing for its outermost
 * collapsed frame) centred with a margin, at most slightly above 100 %.
 * Collapsed frames count at their collapsed size.
 */
export function fitView(graph: Graph, size: Partial<Size>, selection = false): Viewport | undefined {
  if (!hasArea(size)) return undefined;
  const states = effectiveNodeStates(graph.nodes);
  let wanted: Set<string> | undefined;
  if (selection) {
    wanted = new Set();
    const want = (id: string) => {
      const state = states.get(id);
      if (state) wanted!.add(state.collapsedAncestor ?? id);
    };
    for (const node of graph.nodes) if (node.selected) want(node.id);
    for (const wire of graph.edges) {
      if (!wire.selected) continue;
      want(wire.source);
      want(wire.target);
    }
  }
  const positions = canvasPositions(graph.nodes);
  const boxes: Box[] = [];
  for (const node of graph.nodes) {
    if (states.get(node.id)?.collapsedAncestor !== undefined) continue;
    if (wanted && !wanted.has(node.id)) continue;
    boxes.push({ ...positions.get(node.id)!, ...nodeSize(node) });
  }
  const bounds = boundsOfBoxes(boxes);
  if (!bounds) return undefined;
  const zoom = Math.max(
    MIN_ZOOM,
    Math.min(size.width / (FIT_MARGIN * bounds.width), size.height / (FIT_MARGIN * bounds.height), FIT_MAX_ZOOM),
  );
  return {
    x: size.width / 2 - (bounds.x + bounds.width / 2) * zoom,
    y: size.height / 2 - (bounds.y + bounds.height / 2) * zoom,
    zoom,
  };
}
