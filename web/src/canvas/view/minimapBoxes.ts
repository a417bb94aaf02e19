// The node boxes the minimap draws, worked out again after each edit. On a
// large canvas an edit mostly replaces a few node records, so the last boxes
// are patched for those rather than looked up again for every node.
import { changedPlaces } from '../../editing/listChanges';
import type { Box, Position } from '../../model/records';
import { minimapColors } from './minimapGeometry';

export interface DrawnBox extends Box {
  fill: string;
  stroke: string;
}

/** A drawn node as the minimap reads it. */
export interface MinimapNode {
  id: string;
  type?: string;
  hidden?: boolean;
  measured?: { width?: number; height?: number };
  data: unknown;
}

function boxOf(node: MinimapNode, positions: ReadonlyMap<string, Position>): DrawnBox | undefined {
  const at = positions.get(node.id);
  const width = node.measured?.width;
  const height = node.measured?.height;
  if (node.hidden || !at || !width || !height) return undefined;
  const data = node.data as { color?: string };
  return { x: at.x, y: at.y, width, height, ...minimapColors(node.type, data.color ?? '#9ca8bd') };
}

export function sameBox(x: DrawnBox, y: DrawnBox): boolean {
  return x.x === y.x && x.y === y.y && x.width === y.width && x.height === y.height && x.fill === y.fill && x.stroke === y.stroke;
}

interface Kept {
  nodes: readonly MinimapNode[];
  positions: ReadonlyMap<string, Position>;
  boxes: DrawnBox[];
  /** Where each drawn node's box is in `boxes`; none when an id repeats, which leaves a slot in doubt. */
  slots?: ReadonlyMap<string, number>;
}

/**
 * The box of every shown, measured node with a place, in the nodes' order,
 * kept from call to call: a box equal to the last one of its node is that
 * very object, so unchanged boxes compare by identity. When a few node
 * records other than frames were replaced (a frame's members move with it)
 * and each is drawn, or not, as before, only their boxes are worked out
 * again; when the records and places are the same, the last list is answered.
 */
export function createBoxesKeeper(): (nodes: readonly MinimapNode[], positions: ReadonlyMap<string, Position>) => DrawnBox[] {
  let last: Kept | undefined;

  const patch = (before: Kept, nodes: readonly MinimapNode[], positions: ReadonlyMap<string, Position>): DrawnBox[] | undefined => {
    const { slots } = before;
    const places = slots && changedPlaces(before.nodes, nodes);
    if (!places) return undefined;
    if (places.length === 0) return before.positions === positions ? before.boxes : undefined;
    // Places come from the same records: only a replaced record's node can have moved.
    let result: DrawnBox[] | undefined;
    for (const place of places) {
      const node = nodes[place];
      if (node.type === 'frame' || before.nodes[place].type === 'frame') return undefined;
      const slot = slots!.get(node.id);
      const box = boxOf(node, positions);
      if ((slot === undefined) !== (box === undefined)) return undefined;
      if (slot === undefined || sameBox(before.boxes[slot], box!)) continue;
      result ??= before.boxes.slice();
      result[slot] = box!;
    }
    return result ?? before.boxes;
  };

  return (nodes, positions) => {
    const before = last;
    const patched = before && patch(before, nodes, positions);
    if (patched) {
      last = { nodes, positions, boxes: patched, slots: before.slots };
      return patched;
    }
    const boxes: DrawnBox[] = [];
    let slots: Map<string, number> | undefined = new Map();
    for (const node of nodes) {
      const box = boxOf(node, positions);
      if (!box) continue;
      const slot = before?.slots?.get(node.id);
      const old = slot === undefined ? undefined : before!.boxes[slot];
      if (slots?.has(node.id)) slots = undefined;
      slots?.set(node.id, boxes.length);
      boxes.push(old && sameBox(old, box) ? old : box);
    }
    last = { nodes, positions, boxes, slots };
    return boxes;
  };
}
