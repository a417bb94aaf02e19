// The part of the canvas the library holds while cards are drawn whole. The
// library scans every node it holds on each edit and each pan or zoom step
// (adopting records, culling, selection), so on a large canvas it is handed
// only the nodes in a window around the view, with whatever they need: their
// frames (positions are relative to them), the selected nodes, and both ends
// of every wire that crosses the window. The window moves in steps, so panning
// changes what is held only now and then.
import type { Box, Position } from '../../model/records';
import { changedPlaces } from '../../editing/listChanges';
import { boxMeets, heldInWindow, heldOnItsOwn, sameSize, type HeldNode, type HeldWire } from './heldBoxes';
import { buildHeldIndex, type HeldIndex, type HeldIndexBuild } from './heldIndex';

export { heldInWindow, type HeldNode, type HeldWire } from './heldBoxes';

/** The view in flow units, from the library's transform and the pane's size. */
export function viewBox(transform: readonly [number, number, number], width: number, height: number): Box {
  const [x, y, zoom] = transform;
  return { x: -x / zoom, y: -y / zoom, width: width / zoom, height: height / zoom };
}

/** A power of two near half the view's larger side: the window's step. */
function stepOf(view: Box): number {
  return 2 ** Math.round(Math.log2(Math.max(view.width, view.height, 1) / 2));
}

/**
 * The window around `view`: the view grown by at least half a step on every
 * side, its edges on multiples of the step, a power of two near half the
 * view's larger side. Views that differ by less than half a step mostly share
 * a window; only a zoom by about √2 changes the step.
 */
export function windowAround(view: Box): Box {
  const step = stepOf(view);
  const left = Math.floor((view.x - step / 2) / step) * step;
  const top = Math.floor((view.y - step / 2) / step) * step;
  const right = Math.ceil((view.x + view.width + step / 2) / step) * step;
  const bottom = Math.ceil((view.y + view.height + step / 2) / step) * step;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/**
 * The window to hold for `view` when `current` is held: `current` while it
 * leaves at least a quarter step around the view and is no larger than four
 * times the window around the view (a zoom in by a step or so); otherwise the
 * window around the view. A window change mounts cards and goes over every
 * node, so a pan keeps its window until the view nears the edge. While the
 * view is `moving`, a larger window is kept too: a zoom in and back out within
 * one gesture then changes nothing, and the window shrinks once the view rests.
 */
export function windowFor(view: Box, current?: Box, moving = false): Box {
  const around = windowAround(view);
  if (!current) return around;
  const room = stepOf(view) / 4;
  const holds =
    current.x <= view.x - room &&
    current.y <= view.y - room &&
    current.x + current.width >= view.x + view.width + room &&
    current.y + current.height >= view.y + view.height + room;
  return holds && (moving || current.width * current.height <= around.width * around.height * 4) ? current : around;
}

/** A window as text, so that a store selector can answer it and equal windows compare equal. */
export function windowKey(window: Box): string {
  return `${window.x},${window.y},${window.width},${window.height}`;
}

export function windowOfKey(key: string): Box {
  const [x, y, width, height] = key.split(',').map(Number);
  return { x, y, width, height };
}

/** What of the library's store gives the view. */
export interface ViewState {
  transform: [number, number, number];
  width: number;
  height: number;
}

/**
 * The held window of a canvas's view, as a store selector answering its key:
 * it keeps the window it last answered while that serves, and a larger one
 * while `moving` says the view moves; `settles` tells whether the view at rest
 * calls for another window, which the selector then answers when asked again.
 */
export function createViewWindow(moving: () => boolean) {
  let current: Box | undefined;
  const viewOf = (state: ViewState) => viewBox(state.transform, state.width, state.height);
  const select = (state: ViewState) => {
    current = windowFor(viewOf(state), current, moving());
    return windowKey(current);
  };
  return Object.assign(select, {
    settles: (state: ViewState) => current !== undefined && windowFor(viewOf(state), current) !== current,
    /** The selector while the canvas holds no window (zoomed out, or drawing every card): there is none to keep or settle. */
    release: () => {
      current = undefined;
      return '';
    },
  });
}

const sameWindow = (a: Box, b: Box) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
const samePlace = (a: Position | undefined, b: Position | undefined) => a === b || (a !== undefined && b !== undefined && a.x === b.x && a.y === b.y);

/**
 * `heldInWindow`, kept from call to call. When only a few node records
 * changed (a selection, an edit of a node's data, a nudge) and each is held
 * or not for the same reason as before, the last list is patched with the new
 * records rather than worked out over every node and wire; when none of them
 * is held, the last list itself is answered. A node other than a frame may
 * have moved if its box meets the window before and after: its wires then
 * reach into the window either way, so they hold what they held. When the
 * window moves over the same nodes, positions and wires, they are indexed by
 * where they lie, and each later window over them is looked up there;
 * `prepare` indexes them ahead, in a quiet moment.
 */
export function createHeldWindowKeeper<N extends HeldNode>(options: { patches?: boolean } = {}): HeldWindowKeeper<N> {
  const patches = options.patches ?? true;
  type ById = Parameters<typeof heldInWindow<N>>[5];
  type Source = { nodes: readonly N[]; positions: ReadonlyMap<string, Position>; wires: readonly HeldWire[] };
  let indexed: (Source & { index?: HeldIndex<N> }) | undefined;
  let last:
    | (Source & { byId: ById; window: Box; keep: ReadonlySet<string>; result: N[]; held: Set<string>; slots?: Map<string, number> })
    | undefined;

  const patch = (before: NonNullable<typeof last>, nodes: readonly N[], positions: ReadonlyMap<string, Position>, window: Box, keep: ReadonlySet<string>): N[] | undefined => {
    const places = sameWindow(window, before.window) && keep === before.keep ? changedPlaces(before.nodes, nodes) : undefined;
    if (!places) return undefined;
    const replaced: N[] = [];
    for (const index of places) {
      const node = nodes[index];
      const old = before.nodes[index];
      if (node.type !== old.type || node.hidden !== old.hidden || !sameSize(node, old)) return undefined;
      // Places come from the same records: only a replaced record's node can have moved, and a frame moves its members.
      if (positions !== before.positions && !samePlace(positions.get(node.id), before.positions.get(node.id))) {
        if (node.type === 'frame' || !boxMeets(old, before.positions, window) || !boxMeets(node, positions, window)) return undefined;
      }
      // Otherwise places and sizes are as they were, so the wires hold what they held; a node must be held or not as before.
      if (heldOnItsOwn(node, positions, window, keep) !== before.held.has(node.id)) return undefined;
      if (before.held.has(node.id)) replaced.push(node);
    }
    if (replaced.length === 0) return before.result;
    before.slots ??= new Map(before.result.map((node, index) => [node.id, index]));
    const result = before.result.slice();
    for (const node of replaced) result[before.slots.get(node.id)!] = node;
    return result;
  };

  const from = (source: Source | undefined, nodes: readonly N[], positions: ReadonlyMap<string, Position>, wires: readonly HeldWire[]) =>
    source?.nodes === nodes && source.positions === positions && source.wires === wires;
  // An index being built ahead, a slice at a time, and what it is of.
  let building: (Source & { build: HeldIndexBuild<N> }) | undefined;
  const index = (nodes: readonly N[], positions: ReadonlyMap<string, Position>, wires: readonly HeldWire[], byId: ById) => {
    const build = from(building, nodes, positions, wires) ? building!.build : buildHeldIndex(nodes, positions, wires, byId);
    building = undefined;
    indexed = { nodes, positions, wires, index: build.index() };
  };
  // New records over the same places keep the index: a selection or a title typed does not build it again.
  const rebased = (nodes: readonly N[], positions: ReadonlyMap<string, Position>, wires: readonly HeldWire[]) => {
    const index = indexed?.index?.rebase(nodes, positions, wires);
    if (index) indexed = { nodes, positions, wires, index };
    return index !== undefined;
  };

  const keeper = (nodes: readonly N[], positions: ReadonlyMap<string, Position>, wires: readonly HeldWire[], window: Box, keep: ReadonlySet<string>, byId: ById) => {
    const before = last;
    if (patches && before && before.wires === wires) {
      const result = patch(before, nodes, positions, window, keep);
      if (result) {
        last = { ...before, nodes, positions, byId, result };
        return result;
      }
    }
    // Most edits are followed by no pan or zoom, so unless prepared the index is built at the second window over the same nodes.
    if (!from(indexed, nodes, positions, wires) && !rebased(nodes, positions, wires)) {
      if (from(before, nodes, positions, wires)) index(nodes, positions, wires, byId);
      else indexed = undefined;
    }
    const result = (from(indexed, nodes, positions, wires) ? indexed!.index?.held(window, keep) : undefined) ?? heldInWindow(nodes, positions, wires, window, keep, byId);
    last = { nodes, positions, wires, byId, window, keep, result, held: new Set(result.map((node) => node.id)) };
    return result;
  };
  return Object.assign(keeper, {
    prepare(more: () => boolean = () => true) {
      if (!last || from(indexed, last.nodes, last.positions, last.wires)) return true;
      if (!from(building, last.nodes, last.positions, last.wires)) {
        if (rebased(last.nodes, last.positions, last.wires)) return true;
        building = { nodes: last.nodes, positions: last.positions, wires: last.wires, build: buildHeldIndex(last.nodes, last.positions, last.wires, last.byId) };
      }
      if (!building!.build.step(more)) return false;
      index(last.nodes, last.positions, last.wires, last.byId);
      return true;
    },
  });
}

export interface HeldWindowKeeper<N extends HeldNode> {
  (...args: Parameters<typeof heldInWindow<N>>): N[];
  /**
   * Indexes the nodes, positions and wires of the last call if they are not
   * yet, so that the next window over them is looked up: a slice at a time,
   * going on while `more` says there is time. Answers whether the index is ready.
   */
  prepare(more?: () => boolean): boolean;
}

/**
 * The ids of the held nodes, as the same set while they are the same ids: a
 * selection or an edit replaces records, not what is held, and the wires
 * worked out from the set are then kept without a pass over every wire.
 */
export function createHeldIdsKeeper(): (nodes: readonly { id: string }[]) => ReadonlySet<string> {
  let last: ReadonlySet<string> | undefined;
  return (nodes) => {
    if (last && last.size === nodes.length && nodes.every((node) => last!.has(node.id))) return last;
    last = new Set(nodes.map((node) => node.id));
    return last;
  };
}

/** The wires whose two ends are held: the library draws no other. */
export function heldWires<W extends HeldWire>(wires: readonly W[], held: ReadonlySet<string>): W[] {
  return wires.filter((wire) => held.has(wire.source) && held.has(wire.target));
}

/**
 * `heldWires`, answering the previous list itself while it holds the very
 * same wires: selecting a node changes the held nodes' records but seldom
 * which wires they hold, and the library rebuilds its wire lookups for a new list.
 */
export function createHeldWiresKeeper<W extends HeldWire>(): (wires: readonly W[], held: ReadonlySet<string>) => W[] {
  let last: W[] | undefined;
  return (wires, held) => {
    const next = heldWires(wires, held);
    if (last && last.length === next.length && next.every((wire, index) => wire === last![index])) return last;
    last = next;
    return next;
  };
}

/** The most nodes that enter the library in one frame, so a view that reveals many mounts them over a few frames. */
export const ENTERING_PER_FRAME = 24;

export interface Admission<N> {
  /** The nodes to hand the library now, in the given order. */
  nodes: N[];
  /** Ids admitted so far: the next call's `admitted`. */
  admitted: Set<string>;
  /** Some held nodes still wait for a later frame. */
  pending: boolean;
}

/**
 * Lets the held nodes enter the library a slice at a time: those admitted
 * before stay; frames, selected nodes and those in `keep` enter at once; of
 * the others at most `limit` enter, nearest `centre` first, unless no more
 * than `limit` are waiting, when they all enter.
 */
export function admitHeld<N extends HeldNode>(
  held: readonly N[],
  admitted: ReadonlySet<string>,
  keep: ReadonlySet<string>,
  positions: ReadonlyMap<string, Position>,
  centre: Position,
  limit = ENTERING_PER_FRAME,
): Admission<N> {
  const next = new Set<string>();
  const waiting: N[] = [];
  for (const node of held) {
    if (admitted.has(node.id) || node.type === 'frame' || node.selected || keep.has(node.id)) next.add(node.id);
    else waiting.push(node);
  }
  let pending = false;
  if (waiting.length <= limit) {
    for (const node of waiting) next.add(node.id);
  } else {
    const distance = (node: N) => {
      const at = positions.get(node.id);
      if (!at) return Infinity;
      const x = at.x + (node.measured?.width ?? 0) / 2 - centre.x;
      const y = at.y + (node.measured?.height ?? 0) / 2 - centre.y;
      return x * x + y * y;
    };
    const nearest = waiting.map((node) => ({ id: node.id, distance: distance(node) })).sort((a, b) => a.distance - b.distance);
    for (const { id } of nearest.slice(0, limit)) next.add(id);
    pending = true;
  }
  return { nodes: held.filter((node) => next.has(node.id)), admitted: next, pending };
}
