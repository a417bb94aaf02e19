// What the window holds, worked out by a pass over every node and wire: the
// plain form the kept and indexed forms answer the same as.
import type { Box, Position } from '../../model/records';

/** A node as the window reads it. */
export interface HeldNode {
  id: string;
  type?: string;
  selected?: boolean;
  hidden?: boolean;
  measured?: { width?: number; height?: number };
}

/** A drawn wire as the window reads it. */
export interface HeldWire {
  source: string;
  target: string;
  hidden?: boolean;
}

export function meets(window: Box, x: number, y: number, width: number, height: number): boolean {
  return x <= window.x + window.width && x + width >= window.x && y <= window.y + window.height && y + height >= window.y;
}

/** A shown node whose box meets the window. */
export function boxMeets(node: HeldNode, positions: ReadonlyMap<string, Position>, window: Box): boolean {
  const at = positions.get(node.id);
  return at !== undefined && !node.hidden && meets(window, at.x, at.y, node.measured?.width ?? 0, node.measured?.height ?? 0);
}

/** Frames and selected nodes are held wherever they lie. */
export const heldAnywhere = (node: HeldNode): boolean => node.type === 'frame' || node.selected === true;

export const sameSize = (a: HeldNode, b: HeldNode): boolean => a.measured?.width === b.measured?.width && a.measured?.height === b.measured?.height;

/** A frame, a selected or kept node, or a shown node whose box meets the window. */
export function heldOnItsOwn(node: HeldNode, positions: ReadonlyMap<string, Position>, window: Box, keep: ReadonlySet<string>): boolean {
  return heldAnywhere(node) || keep.has(node.id) || boxMeets(node, positions, window);
}

/** The box a wire's two ends' boxes span; undefined when an end is not drawn. */
export function wireSpan(wire: HeldWire, positions: ReadonlyMap<string, Position>, byId: (id: string) => HeldNode | undefined): Box | undefined {
  const from = positions.get(wire.source);
  const to = positions.get(wire.target);
  const source = byId(wire.source);
  const target = byId(wire.target);
  if (!from || !to || !source || !target) return undefined;
  const left = Math.min(from.x, to.x);
  const top = Math.min(from.y, to.y);
  const right = Math.max(from.x + (source.measured?.width ?? 0), to.x + (target.measured?.width ?? 0));
  const bottom = Math.max(from.y + (source.measured?.height ?? 0), to.y + (target.measured?.height ?? 0));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/**
 * The nodes to hold, in their given (parent-first) order: every frame, every
 * selected node, every node in `keep`, every shown node whose box meets the
 * window, and both ends of every shown wire whose ends' boxes span a box
 * that meets it. `byId` finds a node of the list by id.
 */
export function heldInWindow<N extends HeldNode>(
  nodes: readonly N[],
  positions: ReadonlyMap<string, Position>,
  wires: readonly HeldWire[],
  window: Box,
  keep: ReadonlySet<string>,
  byId: (id: string) => N | undefined,
): N[] {
  const held = new Set<string>();
  for (const node of nodes) if (heldOnItsOwn(node, positions, window, keep)) held.add(node.id);
  for (const wire of wires) {
    if (wire.hidden || (held.has(wire.source) && held.has(wire.target))) continue;
    const span = wireSpan(wire, positions, byId);
    if (!span || !meets(window, span.x, span.y, span.width, span.height)) continue;
    held.add(wire.source);
    held.add(wire.target);
  }
  return nodes.filter((node) => held.has(node.id));
}
