// Moving nodes on the canvas, optionally letting them drop into the frame they
// land in (the Alt drop of a drag, automation's transfer).
import { orderParentsFirst } from '../model/readGraphUtils';
import type { Box, FrameNode, Graph, GraphNode, Position } from '../model/records';
import { nodeSize } from '../model/size';
import { nodesByIdOf } from './wires';
import { absolutePosition, fitFrames, hasAncestorIn } from './positions';

interface Candidate {
  frame: FrameNode;
  origin: Position;
  box: Box;
  area: number;
}

function contains(box: Box, at: Position, width: number, height: number): boolean {
  return at.x >= box.x && at.y >= box.y && at.x + width <= box.x + box.width && at.y + height <= box.y + box.height;
}

/**
 * Gives every moved node the frame it now lies in: the smallest open frame
 * that wholly contains it, measured by the drag preview when there is one. A
 * node still inside its own frame stays there or sinks deeper into it rather
 * than jumping to an unrelated smaller frame that overlaps.
 */
export function dropIntoFrames(nodes: GraphNode[], movedIds: Iterable<string>): GraphNode[] {
  const moved = new Set(movedIds);
  const nodesById = nodesByIdOf(nodes);
  const excluded = new Set(moved);
  for (const node of nodes) if (node.type === 'frame' && node.data.collapsed) excluded.add(node.id);

  const candidates: Candidate[] = [];
  for (const node of nodes) {
    if (node.type !== 'frame' || excluded.has(node.id) || hasAncestorIn(node, nodesById, excluded)) continue;
    const origin = absolutePosition(node, nodesById);
    const { preview } = node;
    const box = preview
      ? { x: origin.x + preview.x, y: origin.y + preview.y, width: preview.width, height: preview.height }
      : { x: origin.x, y: origin.y, width: node.width, height: node.height };
    candidates.push({ frame: node, origin, box, area: box.width * box.height });
  }
  // Array sort is stable, so equal areas keep list order.
  candidates.sort((a, b) => a.area - b.area);

  const result = nodes.map((node) => {
    if (!moved.has(node.id) || hasAncestorIn(node, nodesById, moved)) return node;
    const at = absolutePosition(node, nodesById);
    const { width, height } = nodeSize(node);
    const holding = candidates.filter((candidate) => contains(candidate.box, at, width, height));
    let target = holding[0];
    const parentId = node.parentId;
    if (parentId !== undefined) {
      const parent = holding.find((candidate) => candidate.frame.id === parentId);
      if (parent) {
        const inside = new Set([parentId]);
        target = holding.find((candidate) => hasAncestorIn(candidate.frame, nodesById, inside)) ?? parent;
      }
    }
    if (target?.frame.id === parentId) return node;
    const { parentId: _old, ...rest } = node;
    if (!target) return { ...rest, position: at } as GraphNode;
    return { ...rest, parentId: target.frame.id, position: { x: at.x - target.origin.x, y: at.y - target.origin.y } } as GraphNode;
  });
  return fitFrames(orderParentsFirst(result));
}

/**
 * Moves the given nodes by `delta`; members of a moved frame travel with it.
 * With `reparent` the moved nodes then drop into the frames they land in.
 */
export function moveNodes<G extends Graph>(graph: G, ids: Iterable<string>, delta: Position, reparent = false): G {
  const idSet = new Set(ids);
  const nodesById = nodesByIdOf(graph.nodes);
  const nodes = graph.nodes.map((node) => {
    if (!idSet.has(node.id) || hasAncestorIn(node, nodesById, idSet)) return node;
    return { ...node, position: { x: node.position.x + delta.x, y: node.position.y + delta.y } };
  });
  return { ...graph, nodes: reparent ? dropIntoFrames(nodes, idSet) : fitFrames(nodes) };
}

/** Moves the selected nodes by `delta` without changing their frames. */
export function moveSelection<G extends Graph>(graph: G, delta: Position): G {
  const ids = graph.nodes.filter((node) => node.selected).map((node) => node.id);
  return moveNodes(graph, ids, delta);
}
