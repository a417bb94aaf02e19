import {
  FRAME_PADDING_BOTTOM,
  FRAME_PADDING_TOP,
  FRAME_PADDING_X,
  type Box,
  type FrameNode,
  type GraphNode,
  type Position,
} from '../model/records';
import { DEFAULT_FRAME_SIZE, nodeSize } from '../model/size';

export type NodesById = ReadonlyMap<string, GraphNode>;

export interface EffectiveNodeState {
  /** The node's own opacity times that of its parent frame's effective opacity. */
  opacity: number;
  /** The outermost collapsed frame above the node; the node is hidden when set. */
  collapsedAncestor?: string;
  /** The node is a collapsed frame. */
  collapsedFrame: boolean;
}

/**
 * The frames above a node, nearest first. The walk ends at the first parent the
 * map does not hold, and after as many steps as the map has nodes, so a parent
 * cycle in a broken graph cannot make it loop.
 */
function* ancestors(node: GraphNode, nodesById: NodesById): Generator<GraphNode> {
  let parentId = node.parentId;
  for (let steps = 0; parentId !== undefined && steps < nodesById.size; steps += 1) {
    const parent = nodesById.get(parentId);
    if (!parent) return;
    yield parent;
    parentId = parent.parentId;
  }
}

/** The node's canvas position: its own position plus those of all its ancestor frames. */
export function absolutePosition(node: GraphNode, nodesById: NodesById): Position {
  let { x, y } = node.position;
  for (const parent of ancestors(node, nodesById)) {
    x += parent.position.x;
    y += parent.position.y;
  }
  return { x, y };
}

/** True when a frame on the node's parent chain (not the node itself) is in ids. */
export function hasAncestorIn(node: GraphNode, nodesById: NodesById, ids: ReadonlySet<string>): boolean {
  if (node.parentId !== undefined && ids.has(node.parentId)) return true;
  for (const parent of ancestors(node, nodesById)) {
    if (parent.parentId !== undefined && ids.has(parent.parentId)) return true;
  }
  return false;
}

/**
 * The node moved into another frame (or to the top level) without moving on the
 * canvas. The new parent need not be in the map yet, only its own parents.
 */
export function reparentNode<N extends GraphNode>(node: N, newParent: FrameNode | undefined, nodesById: NodesById): N {
  const canvas = absolutePosition(node, nodesById);
  const { parentId: _old, ...rest } = node;
  if (!newParent) return { ...rest, position: canvas } as N;
  const origin = absolutePosition(newParent, nodesById);
  return { ...rest, parentId: newParent.id, position: { x: canvas.x - origin.x, y: canvas.y - origin.y } } as N;
}

/** Direct children of every frame, each list in node-list order. */
export function childrenByParent(nodes: readonly GraphNode[]): Map<string, GraphNode[]> {
  const children = new Map<string, GraphNode[]>();
  for (const node of nodes) {
    if (node.parentId === undefined) continue;
    const list = children.get(node.parentId);
    if (list) list.push(node);
    else children.set(node.parentId, [node]);
  }
  return children;
}

export interface FitOptions {
  /** Only record the fitted boxes as `preview`, as during a drag. */
  preview?: boolean;
}

const NOISE = 1e-6;

function isNoise(value: number): boolean {
  return Math.abs(value) < NOISE;
}

function sameBox(a: Box | undefined, b: Box | undefined): boolean {
  if (!a || !b) return a === b;
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

/** The bounds of a frame's members in its own coordinates, padded for the frame's border and heading. */
function paddedMemberBounds(members: readonly GraphNode[], boxes: ReadonlyMap<string, Box>, preview: boolean): Box {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const member of members) {
    const box = member.type === 'frame' ? boxes.get(member.id) : undefined;
    let { x, y } = member.position;
    let size: { width: number; height: number };
    if (box && member.type === 'frame') {
      const collapsed = member.data.collapsed;
      if (!(preview && collapsed)) {
        x += box.x;
        y += box.y;
      }
      size = collapsed ? nodeSize(member) : box;
    } else {
      size = nodeSize(member);
    }
    minX = Math.min(minX, x);
    minY = Math.min(minY, y);
    maxX = Math.max(maxX, x + size.width);
    maxY = Math.max(maxY, y + size.height);
  }
  minX -= FRAME_PADDING_X;
  minY -= FRAME_PADDING_TOP;
  maxX += FRAME_PADDING_X;
  maxY += FRAME_PADDING_BOTTOM;
  return { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
}

/**
 * Refits every frame around its members, innermost first, in one pass from the
 * end of a parent-first list. Returns the input list itself when nothing changed.
 */
export function fitFrames(nodes: GraphNode[], { preview = false }: FitOptions = {}): GraphNode[] {
  // Built at the first frame, before anything is replaced: a graph without frames is read once.
  let children: Map<string, GraphNode[]> | undefined;
  const boxes = new Map<string, Box>();
  let result: GraphNode[] | undefined;
  let indexById: Map<string, number> | undefined;
  const replace = (index: number, node: GraphNode) => {
    result ??= nodes.slice();
    result[index] = node;
  };
  const indexOf = (id: string) => {
    indexById ??= new Map(nodes.map((node, index) => [node.id, index]));
    return indexById.get(id);
  };

  for (let index = nodes.length - 1; index >= 0; index -= 1) {
    const frame = (result ?? nodes)[index];
    if (frame.type !== 'frame') continue;
    children ??= childrenByParent(nodes);
    const manual = frame.data.manualSize;
    let dx = 0;
    let dy = 0;
    let width = manual ? frame.width : DEFAULT_FRAME_SIZE.width;
    let height = manual ? frame.height : DEFAULT_FRAME_SIZE.height;
    const members = children.get(frame.id);
    if (members) {
      const bounds = paddedMemberBounds(members, boxes, preview);
      const maxX = bounds.x + bounds.width;
      const maxY = bounds.y + bounds.height;
      if (manual) {
        dx = Math.min(0, bounds.x);
        dy = Math.min(0, bounds.y);
        width = Math.max(frame.width, maxX) - dx;
        height = Math.max(frame.height, maxY) - dy;
      } else {
        ({ x: dx, y: dy, width, height } = bounds);
      }
    }
    // Within rounding noise a frame counts as fitted; otherwise refitting a fitted
    // frame with fractional positions would move it by an ulp on every edit.
    if (isNoise(dx) && isNoise(dy) && isNoise(width - frame.width) && isNoise(height - frame.height)) {
      dx = 0;
      dy = 0;
      width = frame.width;
      height = frame.height;
    }
    const changed = dx !== 0 || dy !== 0 || width !== frame.width || height !== frame.height;
    const box = changed ? { x: dx, y: dy, width, height } : undefined;
    if (box) boxes.set(frame.id, box);

    if (preview) {
      if (sameBox(frame.preview, box)) continue;
      const { preview: _old, ...rest } = frame;
      replace(index, box ? { ...rest, preview: box } : rest);
      continue;
    }
    if (!changed && frame.preview === undefined) continue;
    const { preview: _old, ...rest } = frame;
    replace(index, { ...rest, position: { x: frame.position.x + dx, y: frame.position.y + dy }, width, height });
    if ((dx === 0 && dy === 0) || !members) continue;
    for (const member of members) {
      const memberIndex = indexOf(member.id);
      if (memberIndex === undefined) continue;
      const current = (result ?? nodes)[memberIndex];
      replace(memberIndex, { ...current, position: { x: current.position.x - dx, y: current.position.y - dy } });
    }
  }
  return result ?? nodes;
}

/** A node's effective opacity and visibility, given its parent frame's (none outside a frame). */
export function nodeState(node: GraphNode, parent: EffectiveNodeState | undefined): EffectiveNodeState {
  const collapsedAncestor = parent?.collapsedAncestor ?? (parent?.collapsedFrame ? node.parentId : undefined);
  const state: EffectiveNodeState = {
    opacity: node.data.opacity * (parent?.opacity ?? 1),
    collapsedFrame: node.type === 'frame' && node.data.collapsed,
  };
  if (collapsedAncestor !== undefined) state.collapsedAncestor = collapsedAncestor;
  return state;
}

/** Effective opacity and visibility of every node; the list must be in parent-first order. */
export function effectiveNodeStates(nodes: readonly GraphNode[]): Map<string, EffectiveNodeState> {
  const states = new Map<string, EffectiveNodeState>();
  for (const node of nodes) states.set(node.id, nodeState(node, node.parentId === undefined ? undefined : states.get(node.parentId)));
  return states;
}
