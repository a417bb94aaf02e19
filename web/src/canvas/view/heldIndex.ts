// Where the nodes and wires lie that a window can hold, by square cells of the
// canvas. Built once for a node list, its positions and its wires, it finds
// what a window holds from the cells the window meets, so that a pan or zoom
// that moves the window again over the same nodes does not go over every node
// and wire each time. It answers as the pass over every node and wire does.
import type { Box, Position } from '../../model/records';
import { boxMeets, heldAnywhere, meets, sameSize, wireSpan, type HeldNode, type HeldWire } from './heldBoxes';

/** The side of a cell in canvas units. */
const CELL = 1024;
/** A box over more cells than this (or not a finite one) is looked at for every window instead. */
const MOST_CELLS = 64;

export interface HeldIndex<N> {
  /** What `heldInWindow` holds for these nodes, positions and wires; undefined for a window over too many cells. */
  held(window: Box, keep: ReadonlySet<string>): N[] | undefined;
  /**
   * The index for new records of the same nodes and wires, without going
   * over where they lie again, when every node kept its type, size and
   * shown state, `positions` is the very map indexed and every wire kept its
   * ends and shown state (a selection, a title typed); undefined otherwise.
   */
  rebase(nodes: readonly N[], positions: ReadonlyMap<string, Position>, wires: readonly HeldWire[]): HeldIndex<N> | undefined;
}

interface Cells {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function cellsOf(box: Box): Cells | undefined {
  const left = Math.floor(box.x / CELL);
  const top = Math.floor(box.y / CELL);
  const right = Math.floor((box.x + box.width) / CELL);
  const bottom = Math.floor((box.y + box.height) / CELL);
  // Also false for NaN and infinite boxes.
  return (right - left + 1) * (bottom - top + 1) <= MOST_CELLS ? { left, top, right, bottom } : undefined;
}

/** Each cell's entries by a number; two cells may share one, which only adds entries to look at. */
const cellKey = (column: number, row: number) => column * 0x100000 + row;

class Buckets {
  private readonly cells = new Map<number, number[]>();
  /** Entries looked at for every window. */
  readonly everywhere: number[] = [];

  add(entry: number, box: Box): void {
    const cells = cellsOf(box);
    if (!cells) {
      this.everywhere.push(entry);
      return;
    }
    for (let column = cells.left; column <= cells.right; column += 1) {
      for (let row = cells.top; row <= cells.bottom; row += 1) {
        const key = cellKey(column, row);
        const bucket = this.cells.get(key);
        if (bucket) bucket.push(entry);
        else this.cells.set(key, [entry]);
      }
    }
  }

  /** Calls `visit` with every entry of the cells `cells` covers, an entry in several of them once per cell. */
  visit(cells: Cells, visit: (entry: number) => void): void {
    for (const entry of this.everywhere) visit(entry);
    for (let column = cells.left; column <= cells.right; column += 1) {
      for (let row = cells.top; row <= cells.bottom; row += 1) this.cells.get(cellKey(column, row))?.forEach(visit);
    }
  }
}

/** Undefined when two nodes share an id: only the pass over every node holds both then. */
export function createHeldIndex<N extends HeldNode>(
  nodes: readonly N[],
  positions: ReadonlyMap<string, Position>,
  wires: readonly HeldWire[],
  byId: (id: string) => HeldNode | undefined,
): HeldIndex<N> | undefined {
  return buildHeldIndex(nodes, positions, wires, byId).index();
}

/** How many nodes or wires a step of building indexes between asking whether it has time for more. */
const PLACED_BETWEEN_ASKS = 16;

export interface HeldIndexBuild<N> {
  /** Indexes more nodes and wires while `more` says there is time; answers whether all are. */
  step(more: () => boolean): boolean;
  /** The index, once what is left is indexed at once; undefined when two nodes share an id. */
  index(): HeldIndex<N> | undefined;
}

/**
 * `createHeldIndex` a few nodes and wires at a time, so that a large canvas
 * is indexed across short moments rather than in one that delays a frame or
 * the next input.
 */
export function buildHeldIndex<N extends HeldNode>(
  nodes: readonly N[],
  positions: ReadonlyMap<string, Position>,
  wires: readonly HeldWire[],
  byId: (id: string) => HeldNode | undefined,
): HeldIndexBuild<N> {
  const places = new Map<string, number>();
  const always: number[] = [];
  const nodeCells = new Buckets();
  const spans: Box[] = [];
  const ends: [number | undefined, number | undefined][] = [];
  const wireCells = new Buckets();
  let place = 0;
  let entry = 0;
  let built: { index: HeldIndex<N> | undefined } | undefined;

  const addNode = (node: N) => {
    places.set(node.id, place);
    if (heldAnywhere(node)) always.push(place);
    const at = positions.get(node.id);
    if (at && !node.hidden) nodeCells.add(place, { x: at.x, y: at.y, width: node.measured?.width ?? 0, height: node.measured?.height ?? 0 });
  };
  const addWire = (wire: HeldWire) => {
    const span = wire.hidden ? undefined : wireSpan(wire, positions, byId);
    if (!span) return;
    wireCells.add(spans.length, span);
    spans.push(span);
    ends.push([places.get(wire.source), places.get(wire.target)]);
  };
  const step = (more: () => boolean) => {
    let count = 0;
    const goOn = () => (count += 1) % PLACED_BETWEEN_ASKS !== 0 || more();
    for (; place < nodes.length; ) {
      addNode(nodes[place]);
      place += 1;
      if (!goOn()) return false;
    }
    if (!built && places.size !== nodes.length) built = { index: undefined };
    if (built) return true;
    for (; entry < wires.length; ) {
      addWire(wires[entry]);
      entry += 1;
      if (!goOn()) return false;
    }
    built = { index: indexOver({ nodes, positions, wires, places, always, nodeCells, wireCells, spans, ends }) };
    return true;
  };
  return {
    step,
    index() {
      step(() => true);
      return built!.index;
    },
  };
}

interface Indexed<N> {
  nodes: readonly N[];
  positions: ReadonlyMap<string, Position>;
  wires: readonly HeldWire[];
  places: ReadonlyMap<string, number>;
  /** Places held wherever they are: frames and selected nodes. */
  always: readonly number[];
  nodeCells: Buckets;
  wireCells: Buckets;
  spans: readonly Box[];
  ends: readonly [number | undefined, number | undefined][];
}

function indexOver<N extends HeldNode>(indexed: Indexed<N>): HeldIndex<N> {
  const { nodes, positions, places, always, nodeCells, wireCells, spans, ends } = indexed;
  return {
    held(window, keep) {
      const cells = cellsOf(window);
      if (!cells) return undefined;
      const held = new Set(always);
      for (const id of keep) {
        const place = places.get(id);
        if (place !== undefined) held.add(place);
      }
      nodeCells.visit(cells, (place) => {
        if (!held.has(place) && boxMeets(nodes[place], positions, window)) held.add(place);
      });
      wireCells.visit(cells, (entry) => {
        const span = spans[entry];
        if (!meets(window, span.x, span.y, span.width, span.height)) return;
        for (const end of ends[entry]) if (end !== undefined) held.add(end);
      });
      return [...held].sort((a, b) => a - b).map((place) => nodes[place]);
    },
    rebase(next, nextPositions, nextWires) {
      if (nextPositions !== positions || next.length !== nodes.length || nextWires.length !== indexed.wires.length) return undefined;
      let anywhere: Set<number> | undefined;
      for (let place = 0; place < next.length; place += 1) {
        const before = nodes[place];
        const node = next[place];
        if (node === before) continue;
        if (node.id !== before.id || node.type !== before.type || node.hidden !== before.hidden || !sameSize(node, before)) return undefined;
        if (heldAnywhere(node) === heldAnywhere(before)) continue;
        anywhere ??= new Set(always);
        if (heldAnywhere(node)) anywhere.add(place);
        else anywhere.delete(place);
      }
      for (let entry = 0; entry < nextWires.length; entry += 1) {
        const before = indexed.wires[entry];
        const wire = nextWires[entry];
        if (wire !== before && (wire.source !== before.source || wire.target !== before.target || wire.hidden !== before.hidden)) return undefined;
      }
      return indexOver({ ...indexed, nodes: next, wires: nextWires, always: anywhere ? [...anywhere] : always });
    },
  };
}
