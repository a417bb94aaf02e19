// Guide tracking for one node drag: which neighbours a drag may snap to, and
// how each batch of canvas node changes is snapped before it reaches the
// editor. The snap is recomputed from the library's unsnapped position on
// every move, and the last snap also applies to the drop.
import type { NodeChange, NodePositionChange } from '@xyflow/react';
import type { Box, GraphNode, Position, Size } from '../../model/records';
import { nodeSize } from '../../model/size';
import { absolutePosition, effectiveNodeStates, hasAncestorIn, type EffectiveNodeState, type NodesById } from '../../editing/positions';
import { computeDragGuides, type DragGuides } from './geometry';

export interface GuideTracking {
  /** The dragged node. */
  anchor: string;
  references: Box[];
  /** Canvas position of the dragged node's parent frame (0, 0 at the top level). */
  origin: Position;
  size: Size;
  /** Centres snap too (task nodes); frames snap by their edges only. */
  centres: boolean;
  /** The last snap movement. */
  offset: Position;
}

export interface GuideStart {
  /** The nodes being dragged, as the canvas library reports them at drag start. */
  dragged: readonly { id: string }[];
  /** The drag is driven by touch rather than a mouse. */
  touch: boolean;
  nodes: readonly GraphNode[];
  nodesById: NodesById;
  /** The drawn size of a node once the canvas has measured it. */
  measure(id: string): Size | undefined;
}

function isDot(node: GraphNode): boolean {
  return node.type === 'task' && node.data.kind === 'dot';
}

function ancestorIds(node: GraphNode, nodesById: NodesById): Set<string> {
  const ids = new Set<string>();
  let parentId = node.parentId;
  while (parentId !== undefined && !ids.has(parentId)) {
    ids.add(parentId);
    parentId = nodesById.get(parentId)?.parentId;
  }
  return ids;
}

/** Tracking for a drag that may show guides, or undefined when this drag neither snaps nor shows any. */
export function startGuideTracking({ dragged, touch, nodes, nodesById, measure }: GuideStart): GuideTracking | undefined {
  if (touch || dragged.length !== 1) return undefined;
  const node = nodesById.get(dragged[0].id);
  if (!node || isDot(node)) return undefined;
  let selected = 0;
  for (const other of nodes) if (other.selected) selected += 1;
  if (selected > 1) return undefined;

  // A drag on a large canvas starts in one frame: a node outside any frame
  // is its own state, position and chain of ancestors, so the walks up the
  // frames are made only for the nodes inside one.
  let states: ReadonlyMap<string, EffectiveNodeState> | undefined;
  const ancestors = ancestorIds(node, nodesById);
  const self = new Set([node.id]);
  const references: Box[] = [];
  for (const other of nodes) {
    if (other.id === node.id || ancestors.has(other.id) || isDot(other)) continue;
    if (node.type === 'task' && other.type !== 'task') continue;
    const inFrame = other.parentId !== undefined;
    if (inFrame) {
      states ??= effectiveNodeStates(nodes);
      const state = states.get(other.id);
      if (state?.collapsedAncestor !== undefined || state?.opacity === 0) continue;
      if (hasAncestorIn(other, nodesById, self)) continue;
    } else if (other.data.opacity === 0) continue;
    references.push({ ...(inFrame ? absolutePosition(other, nodesById) : other.position), ...(measure(other.id) ?? nodeSize(other)) });
  }
  if (references.length === 0) return undefined;
  const parent = node.parentId === undefined ? undefined : nodesById.get(node.parentId);
  return {
    anchor: node.id,
    references,
    origin: parent ? absolutePosition(parent, nodesById) : { x: 0, y: 0 },
    size: measure(node.id) ?? nodeSize(node),
    centres: node.type === 'task',
    offset: { x: 0, y: 0 },
  };
}

export interface GuideStep {
  changes: NodeChange[];
  /** The tracking after this batch; undefined once the drag has ended. */
  tracking: GuideTracking | undefined;
  /** Guides to show, null to hide them, undefined to leave them as they are. */
  guides: DragGuides | null | undefined;
}

function isDragMove(change: NodeChange, anchor: string): change is NodePositionChange & { position: Position } {
  return change.type === 'position' && change.id === anchor && change.position !== undefined && change.dragging !== undefined;
}

const shift = (point: Position, offset: Position): Position => ({ x: point.x + offset.x, y: point.y + offset.y });

/** Passes one batch of node changes through the tracking: guides follow the move and the position is snapped. */
export function trackNodeChanges(tracking: GuideTracking, changes: NodeChange[], zoom: number): GuideStep {
  const index = changes.findIndex((change) => isDragMove(change, tracking.anchor));
  if (index < 0) return { changes, tracking, guides: undefined };
  const change = changes[index] as NodePositionChange & { position: Position };
  let next: GuideTracking | undefined;
  let guides: DragGuides | null;
  let offset = tracking.offset;
  if (change.dragging) {
    const box = { ...shift(change.position, tracking.origin), ...tracking.size };
    const computed = computeDragGuides(box, tracking.references, zoom, tracking.centres);
    offset = computed.offset;
    next = { ...tracking, offset };
    guides = computed.alignment.length > 0 || computed.spacing.length > 0 ? computed : null;
  } else {
    next = undefined;
    guides = null;
  }
  if (offset.x === 0 && offset.y === 0) return { changes, tracking: next, guides };
  const snapped: NodePositionChange = { ...change, position: shift(change.position, offset) };
  if (change.positionAbsolute) snapped.positionAbsolute = shift(change.positionAbsolute, offset);
  const result = changes.slice();
  result[index] = snapped;
  return { changes: result, tracking: next, guides };
}
