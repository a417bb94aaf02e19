import { describe, expect, it } from 'vitest';
import type { Position } from '../../model/records';
import { heldInWindow, type HeldNode, type HeldWire } from './heldBoxes';
import { buildHeldIndex, createHeldIndex } from './heldIndex';
import { createHeldWindowKeeper } from './heldWindow';

const box = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

/**
 * A grid of cards 300 by 180 apart from (-2000, -1000), each wired to the
 * next (so each row's last card to the next row's first), with what a window
 * can meet otherwise: a far frame and selected card, hidden cards and wires, a
 * node without a place, one at NaN, one far wider than the cells, one without
 * a size, one whose edge lies on a cell's, wires from a node without a place
 * and to a node not in the list.
 */
function canvas() {
  const nodes: HeldNode[] = [];
  const positions = new Map<string, Position>();
  const place = (node: HeldNode, at?: Position) => {
    nodes.push(node);
    if (at) positions.set(node.id, at);
  };
  for (let row = 0; row < 20; row += 1) {
    for (let column = 0; column < 30; column += 1) {
      const count = nodes.length;
      place({ id: `n${row}-${column}`, type: 'task', measured: { width: 224, height: 100 }, hidden: count % 97 === 5 || undefined }, { x: column * 300 - 2000, y: row * 180 - 1000 });
    }
  }
  const wires: HeldWire[] = nodes.slice(1).map((node, index) => ({ source: nodes[index].id, target: node.id, hidden: index % 41 === 7 || undefined }));
  place({ id: 'frame', type: 'frame', measured: { width: 600, height: 400 } }, { x: 50_000, y: 50_000 });
  place({ id: 'chosen', type: 'task', selected: true, measured: { width: 224, height: 100 } }, { x: -60_000, y: 0 });
  place({ id: 'unplaced', type: 'task' });
  place({ id: 'nan', type: 'task', measured: { width: 10, height: 10 } }, { x: Number.NaN, y: 0 });
  place({ id: 'wide', type: 'task', measured: { width: 200_000, height: 50 } }, { x: -100_000, y: 2700 });
  place({ id: 'sizeless', type: 'task' }, { x: 3000, y: 500 });
  // Its right edge on a cell's.
  place({ id: 'edge', type: 'task', measured: { width: 224, height: 100 } }, { x: 800, y: 4096 });
  wires.push(
    { source: 'n0-0', target: 'n19-29' },
    { source: 'unplaced', target: 'n5-5' },
    { source: 'n5-5', target: 'gone' },
    { source: 'wide', target: 'n0-0' },
    { source: 'nan', target: 'n10-10' },
    { source: 'frame', target: 'n0-0' },
    { source: 'chosen', target: 'sizeless' },
  );
  const byId = new Map(nodes.map((node) => [node.id, node]));
  return { nodes, positions, wires, byId: (id: string) => byId.get(id) };
}

const windows: [string, ReturnType<typeof box>, string[]][] = [
  ['a view around the first cards', box(-2200, -1200, 2560, 2048), []],
  ['a view in the middle, with kept nodes far away', box(1000, 300, 1280, 1024), ['n19-0', 'unplaced', 'gone']],
  ['a view whose edges touch cards on every side', box(-1776, -900, 2076, 1080), []],
  ['a small view between cards', box(-1770, -895, 70, 70), []],
  ['a view far from the cards that a long wire crosses', box(-30_000, 200, 1024, 1024), []],
  ['a view on the wide node', box(-50_000, 2600, 512, 512), []],
  ['a view that touches a card at a cell edge', box(1024, 4000, 500, 500), []],
  ['a view at the far frame', box(49_900, 49_900, 1024, 1024), []],
  ['a view across cells at negative places', box(-3073, -1025, 4097, 3000), ['n3-3']],
];

describe('createHeldIndex', () => {
  it.each(windows)('holds what the pass over every node and wire holds: %s', (_name, window, keep) => {
    const { nodes, positions, wires, byId } = canvas();
    const index = createHeldIndex(nodes, positions, wires, byId)!;
    const held = index.held(window, new Set(keep));
    expect(held).toEqual(heldInWindow(nodes, positions, wires, window, new Set(keep), byId));
    held!.forEach((node) => expect(node).toBe(byId(node.id)));
  });

  it('leaves a window over too many cells, and nodes that share an id, to the pass over every node', () => {
    const { nodes, positions, wires, byId } = canvas();
    expect(createHeldIndex(nodes, positions, wires, byId)!.held(box(-20_000, -20_000, 40_000, 40_000), new Set())).toBeUndefined();
    expect(createHeldIndex([...nodes, { ...nodes[0] }], positions, wires, byId)).toBeUndefined();
  });
});

describe('buildHeldIndex', () => {
  /** Steps with no time left after any ask, counting the steps until done. */
  const stepsToBuild = (build: { step(more: () => boolean): boolean }) => {
    let steps = 1;
    while (!build.step(() => false)) steps += 1;
    return steps;
  };

  it('built a few nodes and wires at a time, holds what the pass holds', () => {
    const { nodes, positions, wires, byId } = canvas();
    const build = buildHeldIndex(nodes, positions, wires, byId);
    expect(stepsToBuild(build)).toBeGreaterThan(10);
    const index = build.index()!;
    for (const [, window, keep] of windows) expect(index.held(window, new Set(keep))).toEqual(heldInWindow(nodes, positions, wires, window, new Set(keep), byId));
  });

  it.each([
    ['while nodes are left', 1],
    ['while wires are left', 50],
  ])('builds what is left at once when the index is asked for %s', (_name, steps) => {
    const { nodes, positions, wires, byId } = canvas();
    const build = buildHeldIndex(nodes, positions, wires, byId);
    for (let step = 0; step < steps; step += 1) expect(build.step(() => false)).toBe(false);
    const index = build.index()!;
    for (const [, window, keep] of windows) expect(index.held(window, new Set(keep))).toEqual(heldInWindow(nodes, positions, wires, window, new Set(keep), byId));
  });

  it('ends without an index, in slices too, for nodes that share an id', () => {
    const { nodes, positions, wires, byId } = canvas();
    const build = buildHeldIndex([...nodes, { ...nodes[0] }], positions, wires, byId);
    stepsToBuild(build);
    expect(build.index()).toBeUndefined();
  });
});

type Canvas = ReturnType<typeof canvas>;
const replaced = (list: readonly HeldNode[], id: string, change: Partial<HeldNode>) => list.map((node) => (node.id === id ? { ...node, ...change } : node));

describe('an index rebased onto new records', () => {
  const kept: [string, (at: Canvas) => Canvas][] = [
    ['a title typed (a new record, nothing else)', (at) => ({ ...at, nodes: replaced(at.nodes, 'n2-2', {}) })],
    ['a far card selected', (at) => ({ ...at, nodes: replaced(at.nodes, 'n19-29', { selected: true }) })],
    ['the far selected card let go', (at) => ({ ...at, nodes: replaced(at.nodes, 'chosen', { selected: undefined }) })],
    ['every wire a new record with the same ends', (at) => ({ ...at, wires: at.wires.map((wire) => ({ ...wire })) })],
  ];
  it.each(kept)('holds what the pass holds after %s', (_name, change) => {
    const before = canvas();
    const after = change(before);
    const byId = new Map(after.nodes.map((node) => [node.id, node]));
    const index = createHeldIndex(before.nodes, before.positions, before.wires, before.byId)!.rebase(after.nodes, after.positions, after.wires)!;
    expect(index).toBeDefined();
    for (const [, window, keep] of windows) {
      const held = index.held(window, new Set(keep));
      expect(held).toEqual(heldInWindow(after.nodes, after.positions, after.wires, window, new Set(keep), (id) => byId.get(id)));
      held?.forEach((node) => expect(node).toBe(byId.get(node.id)));
    }
  });

  const refused: [string, (at: Canvas) => Canvas][] = [
    ['a card resized', (at) => ({ ...at, nodes: replaced(at.nodes, 'n2-2', { measured: { width: 500, height: 100 } }) })],
    ['a card hidden', (at) => ({ ...at, nodes: replaced(at.nodes, 'n2-2', { hidden: true }) })],
    ['a card moved (new positions)', (at) => ({ ...at, positions: new Map(at.positions).set('n2-2', { x: 0, y: 0 }) })],
    ['the same positions in a new map', (at) => ({ ...at, positions: new Map(at.positions) })],
    ['a wire given another end', (at) => ({ ...at, wires: at.wires.map((wire, place) => (place === 3 ? { ...wire, target: 'n19-0' } : wire)) })],
    ['a wire hidden', (at) => ({ ...at, wires: at.wires.map((wire, place) => (place === 3 ? { ...wire, hidden: true } : wire)) })],
    ['a card added', (at) => ({ ...at, nodes: [...at.nodes, { id: 'new', type: 'task' }] })],
    ['two cards swapped', (at) => ({ ...at, nodes: [at.nodes[1], at.nodes[0], ...at.nodes.slice(2)] })],
  ];
  it.each(refused)('is not rebased after %s', (_name, change) => {
    const before = canvas();
    const after = change(before);
    expect(createHeldIndex(before.nodes, before.positions, before.wires, before.byId)!.rebase(after.nodes, after.positions, after.wires)).toBeUndefined();
  });
});

/** A node lookup that counts its calls: a window worked out over every node looks each held one up. */
function countingLookups(byId: (id: string) => HeldNode | undefined) {
  const lookups = { count: 0 };
  const counted = (id: string) => {
    lookups.count += 1;
    return byId(id);
  };
  return { counted, lookups };
}

describe('the kept window over an index', () => {
  it('looks windows up once they move over the same nodes, holding what the pass holds', () => {
    const { nodes, positions, wires, byId } = canvas();
    const { counted, lookups } = countingLookups(byId);
    const keep = createHeldWindowKeeper<HeldNode>();
    const calls = windows.map(([, window, kept]) => {
      lookups.count = 0;
      const held = keep(nodes, positions, wires, window, new Set(kept), counted);
      expect(held).toEqual(heldInWindow(nodes, positions, wires, window, new Set(kept), byId));
      return lookups.count;
    });
    // The first window is worked out by the pass and the second builds the index; the others look up.
    expect(calls[0]).toBeGreaterThan(0);
    expect(calls[1]).toBeGreaterThan(0);
    expect(calls.slice(2)).toEqual(windows.slice(2).map(() => 0));
    // New positions are worked out by the pass again.
    lookups.count = 0;
    const moved = new Map(positions).set('n0-0', { x: 0, y: 0 });
    expect(keep(nodes, moved, wires, windows[0][1], new Set(), counted)).toEqual(heldInWindow(nodes, moved, wires, windows[0][1], new Set(), byId));
    expect(lookups.count).toBeGreaterThan(0);
  });

  it('keeps looking windows up after a selection, without going over every node again', () => {
    const { nodes, positions, wires, byId } = canvas();
    const { counted, lookups } = countingLookups(byId);
    const keep = createHeldWindowKeeper<HeldNode>();
    keep(nodes, positions, wires, windows[0][1], new Set(), counted);
    keep.prepare();
    const selected = replaced(nodes, 'n19-29', { selected: true });
    const selectedById = new Map(selected.map((node) => [node.id, node]));
    keep(selected, positions, wires, windows[0][1], new Set(), counted);
    keep.prepare();
    lookups.count = 0;
    for (const [, window, kept] of windows.slice(1)) {
      expect(keep(selected, positions, wires, window, new Set(kept), counted)).toEqual(heldInWindow(selected, positions, wires, window, new Set(kept), (id) => selectedById.get(id)));
    }
    expect(lookups.count).toBe(0);
  });

  it('prepares a slice at a time, starting again for new positions, then looks windows up', () => {
    const { nodes, positions, wires, byId } = canvas();
    const { counted, lookups } = countingLookups(byId);
    const keep = createHeldWindowKeeper<HeldNode>();
    keep(nodes, positions, wires, windows[0][1], new Set(), counted);
    expect(keep.prepare(() => false)).toBe(false);
    // Moved meanwhile: what was indexed so far is of the old places.
    const moved = new Map(positions).set('n0-0', { x: 0, y: 0 });
    keep(nodes, moved, wires, windows[0][1], new Set(), counted);
    let slices = 1;
    while (!keep.prepare(() => false)) slices += 1;
    expect(slices).toBeGreaterThan(10);
    expect(keep.prepare(() => false)).toBe(true);
    lookups.count = 0;
    for (const [, window, kept] of windows.slice(1)) {
      expect(keep(nodes, moved, wires, window, new Set(kept), counted)).toEqual(heldInWindow(nodes, moved, wires, window, new Set(kept), byId));
    }
    expect(lookups.count).toBe(0);
  });

  it('finishes an index half prepared when a window needs it, without starting again', () => {
    const { nodes, positions, wires, byId } = canvas();
    const { counted, lookups } = countingLookups(byId);
    // Placing every wire looks its ends up.
    createHeldIndex(nodes, positions, wires, counted);
    const wholeBuild = lookups.count;
    const keep = createHeldWindowKeeper<HeldNode>();
    keep(nodes, positions, wires, windows[0][1], new Set(), counted);
    lookups.count = 0;
    // Enough slices for the nodes and some of the wires.
    for (let slice = 0; slice < 50; slice += 1) expect(keep.prepare(() => false)).toBe(false);
    const prepared = lookups.count;
    lookups.count = 0;
    expect(keep(nodes, positions, wires, windows[1][1], new Set(windows[1][2]), counted)).toEqual(heldInWindow(nodes, positions, wires, windows[1][1], new Set(windows[1][2]), byId));
    expect(prepared).toBeGreaterThan(0);
    expect(prepared + lookups.count).toBe(wholeBuild);
    expect(keep.prepare(() => false)).toBe(true);
  });

  it('looks up the next window once prepared, even the first after an edit', () => {
    const { nodes, positions, wires, byId } = canvas();
    const { counted, lookups } = countingLookups(byId);
    const keep = createHeldWindowKeeper<HeldNode>();
    keep.prepare();
    const moved = new Map(positions).set('n0-0', { x: 0, y: 0 });
    for (const at of [positions, moved]) {
      keep(nodes, at, wires, windows[0][1], new Set(), counted);
      keep.prepare();
      lookups.count = 0;
      for (const [, window, kept] of windows.slice(1)) {
        expect(keep(nodes, at, wires, window, new Set(kept), counted)).toEqual(heldInWindow(nodes, at, wires, window, new Set(kept), byId));
      }
      expect(lookups.count).toBe(0);
    }
  });
});
