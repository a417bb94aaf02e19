import { describe, expect, it } from 'vitest';
import {
  admitHeld,
  createHeldIdsKeeper,
  createHeldWindowKeeper,
  createHeldWiresKeeper,
  createViewWindow,
  heldInWindow,
  heldWires,
  windowAround,
  windowFor,
  windowKey,
  type HeldNode,
  type HeldWire,
  type ViewState,
} from './heldWindow';

const box = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

describe('windowAround', () => {
  it.each([
    ['at zoom 1', box(-40, -80, 1440, 900)],
    ['zoomed in', box(1000.5, -333.25, 480, 300)],
    ['at the light-card zoom', box(-5000, 2000, 2880, 1800)],
  ])('holds the view with room on every side, %s', (_name, view) => {
    const window = windowAround(view);
    const room = Math.max(view.width, view.height) / 8;
    expect(window.x).toBeLessThanOrEqual(view.x - room);
    expect(window.y).toBeLessThanOrEqual(view.y - room);
    expect(window.x + window.width).toBeGreaterThanOrEqual(view.x + view.width + room);
    expect(window.y + window.height).toBeGreaterThanOrEqual(view.y + view.height + room);
  });

  it('stays put while the view moves a little', () => {
    const view = box(0, 0, 1440, 900);
    expect(windowAround({ ...view, x: 7, y: -5 })).toEqual(windowAround({ ...view, x: 9, y: -3 }));
  });
});

describe('windowFor', () => {
  const view = box(-40, -80, 1440, 900);
  const current = windowAround(view);
  const moved = (dx: number, dy: number, scale = 1) => box(view.x + dx, view.y + dy, view.width * scale, view.height * scale);

  // The view's window has a 512 step and leaves 648 px on the right; a quarter step is 128.
  it.each([
    ['a pan that moves the window around the view', moved(300, 150), true],
    ['a pan to a quarter step from the edge', moved(520, 0), true],
    ['a pan past it', moved(521, 0), false],
    ['a zoom in by √2', moved(211, 132, Math.SQRT1_2), true],
    ['a zoom in by 2, where the window would hold far more than the view needs', moved(360, 225, 0.5), false],
    ['a zoom out a little', moved(-100, -60, 1.15), true],
    ['a zoom out by √2', moved(-298, -186, Math.SQRT2), false],
  ])('keeps the held window or takes the one around the view: %s', (_name, next, kept) => {
    expect(windowAround(next)).not.toEqual(current);
    expect(windowFor(next, current)).toEqual(kept ? current : windowAround(next));
  });

  it('takes the window around the view when none is held', () => {
    expect(windowFor(view)).toEqual(current);
  });

  // A moving view keeps any window that still leaves room around it: a zoom in
  // and back out in one gesture changes nothing.
  it.each([
    ['a zoom in by 2', moved(360, 225, 0.5), true],
    ['a zoom in by 8', moved(630, 394, 0.125), true],
    ['a zoom out by √2', moved(-298, -186, Math.SQRT2), false],
    ['a pan past the room', moved(521, 0), false],
  ])('while the view moves, keeps a larger window: %s', (_name, next, kept) => {
    expect(windowFor(next, current, true)).toEqual(kept ? current : windowAround(next));
  });

  it('leaves room around the view all along a pan, changing the window less often', () => {
    let held: ReturnType<typeof windowFor> | undefined;
    let around = windowAround(view);
    let heldChanges = 0;
    let aroundChanges = 0;
    for (let step = 0; step < 400; step += 1) {
      // Along a curve, 8 px a step, as a drag pans.
      const next = moved(step * 8 * Math.cos(step / 60), step * 5 * Math.sin(step / 45));
      const window = windowFor(next, held);
      const room = 128;
      expect(window.x).toBeLessThanOrEqual(next.x - room);
      expect(window.y).toBeLessThanOrEqual(next.y - room);
      expect(window.x + window.width).toBeGreaterThanOrEqual(next.x + next.width + room);
      expect(window.y + window.height).toBeGreaterThanOrEqual(next.y + next.height + room);
      if (held && window !== held) heldChanges += 1;
      held = window;
      const plain = windowAround(next);
      if (plain.x !== around.x || plain.y !== around.y || plain.width !== around.width) aroundChanges += 1;
      around = plain;
    }
    expect(heldChanges).toBeGreaterThan(0);
    expect(heldChanges).toBeLessThan(aroundChanges);
  });
});

describe('createViewWindow', () => {
  const pane = { width: 1440, height: 900 };
  const at = (x: number, y: number, zoom: number): ViewState => ({ transform: [x, y, zoom], ...pane });
  const start = at(40, 80, 1);
  // Zoomed in by 4 about the middle of the pane.
  const zoomedIn = at(40 * 4 - 720 * 3, 80 * 4 - 450 * 3, 4);

  it('keeps the window through a gesture that zooms in, and shrinks it once the view rests', () => {
    let moving = false;
    const select = createViewWindow(() => moving);
    const first = select(start);
    moving = true;
    expect(select(zoomedIn)).toBe(first);
    expect(select(start)).toBe(first);
    expect(select(zoomedIn)).toBe(first);
    moving = false;
    expect(select.settles(zoomedIn)).toBe(true);
    const rested = select(zoomedIn);
    expect(rested).toBe(windowKey(windowAround({ x: -zoomedIn.transform[0] / 4, y: -zoomedIn.transform[1] / 4, width: 360, height: 225 })));
    expect(select.settles(zoomedIn)).toBe(false);
  });

  it('has nothing to settle before it answers, when the window serves at rest, or once no window is held', () => {
    const select = createViewWindow(() => false);
    expect(select.settles(start)).toBe(false);
    select(start);
    expect(select.settles(at(30, 70, 1))).toBe(false);
    expect(select.settles(zoomedIn)).toBe(true);
    // Zoomed out the canvas holds no window: a move that ends there has nothing to settle.
    expect(select.release()).toBe('');
    expect(select.settles(zoomedIn)).toBe(false);
    expect(select(zoomedIn)).toBe(windowKey(windowAround({ x: -zoomedIn.transform[0] / 4, y: -zoomedIn.transform[1] / 4, width: 360, height: 225 })));
  });
});

describe('heldInWindow', () => {
  const size = { width: 224, height: 100 };
  const at = (entries: [string, number, number][]) => new Map(entries.map(([id, x, y]) => [id, { x, y }]));
  const task = (id: string, extra: Partial<HeldNode> = {}): HeldNode => ({ id, type: 'task', measured: size, ...extra });
  const window = box(0, 0, 1000, 1000);

  it.each<[string, HeldNode[], [string, number, number][], HeldWire[], string[], string[]]>([
    ['a node inside or touching, none outside', [task('in'), task('edge'), task('out')], [['in', 10, 10], ['edge', -224, 500], ['out', 5000, 0]], [], [], ['in', 'edge']],
    ['frames, selected and kept nodes wherever they are', [task('f', { type: 'frame' }), task('s', { selected: true }), task('k'), task('out')], [['f', 9000, 0], ['s', 9000, 0], ['k', 9000, 0], ['out', 9000, 0]], [], ['k'], ['f', 's', 'k']],
    ['no hidden node', [task('h', { hidden: true })], [['h', 10, 10]], [], [], []],
    ['both ends of a wire from inside to far away', [task('far'), task('in')], [['far', 9000, 9000], ['in', 10, 10]], [{ source: 'in', target: 'far' }], [], ['far', 'in']],
    ['both ends of a wire passing through', [task('left'), task('right'), task('other')], [['left', -5000, 500], ['right', 5000, 500], ['other', 5000, 5000]], [{ source: 'left', target: 'right' }], [], ['left', 'right']],
    ['no ends of a hidden wire or one that passes by', [task('left'), task('right')], [['left', -5000, 5000], ['right', 5000, 5000]], [{ source: 'left', target: 'right' }, { source: 'left', target: 'right', hidden: true }], [], []],
  ])('holds %s, in the given order', (_name, nodes, positions, wires, keep, held) => {
    const byId = new Map(nodes.map((node) => [node.id, node]));
    expect(heldInWindow(nodes, at(positions), wires, window, new Set(keep), (id) => byId.get(id)).map((node) => node.id)).toEqual(held);
  });

  describe('kept from call to call', () => {
    const nodes = [task('in'), task('far'), task('linked'), task('away'), task('f', { type: 'frame' }), task('above'), task('below'), task('lone')];
    const positions = at([['in', 10, 10], ['far', 9000, 0], ['linked', 9000, 9000], ['away', 5000, 5000], ['f', 0, 0], ['above', -600, -300], ['below', -300, 1200], ['lone', 20000, 20000]]);
    // The wire from above to below passes left of the window until above grows wider; the one from far to lone passes by until far moves.
    const wires: HeldWire[] = [{ source: 'in', target: 'linked' }, { source: 'above', target: 'below' }, { source: 'far', target: 'lone' }];
    const edit = (list: HeldNode[], id: string, extra: Partial<HeldNode>) => list.map((node) => (node.id === id ? { ...node, ...extra } : node));
    // Each step from the one before, whether the last list itself is the answer, the nodes it moves (their records
    // replaced) and those moved with them, as a frame's members are (their records kept).
    const steps: [string, (list: HeldNode[]) => HeldNode[], boolean, [string, number, number][]?, [string, number, number][]?][] = [
      ['select a node in the window', (list) => edit(list, 'in', { selected: true }), false],
      ['edit a node the wires hold', (list) => edit(list, 'linked', {}), false],
      ['edit a node nothing holds', (list) => edit(list, 'away', {}), true],
      ['select a node outside the window', (list) => edit(list, 'far', { selected: true }), false],
      ['let it go again', (list) => edit(list, 'far', { selected: false }), false],
      ['resize a held node', (list) => edit(list, 'in', { measured: { width: 10, height: 10 } }), false],
      ['widen a node, so that its wire crosses the window', (list) => edit(list, 'above', { measured: { width: 700, height: 100 } }), false],
      ['hide a node the wires hold', (list) => edit(list, 'linked', { hidden: true }), false],
      ['show it again', (list) => edit(list, 'linked', { hidden: false }), false],
      ['nudge a node in the window', (list) => list, false, [['in', 30, 10]]],
      ['nudge the node its wire holds, far away', (list) => list, false, [['linked', 9010, 9000]]],
      ['move a node into the window', (list) => list, false, [['away', 500, 500]]],
      ['move it within the window', (list) => list, false, [['away', 520, 500]]],
      ['move it out again', (list) => list, false, [['away', 5000, 5000]]],
      ['select a node outside the window', (list) => edit(list, 'far', { selected: true }), false],
      ['move it into the window, so that its wire reaches in', (list) => list, false, [['far', 500, 500]]],
      ['move it out, so that its wire crosses the window', (list) => list, false, [['far', -5000, 500]]],
      ['move it far away', (list) => list, false, [['far', 9000, 0]]],
      ['move a frame, and a member with it into the window', (list) => list, false, [['f', 40, 40]], [['away', 500, 500]]],
    ];

    it('holds what a pass over every node and wire holds, the records included', () => {
      const keep = createHeldWindowKeeper<HeldNode>();
      const noKeep = new Set<string>();
      let list = nodes;
      let places = positions;
      let previous = keep(list, places, wires, window, noKeep, (id) => list.find((node) => node.id === id));
      for (const [name, step, same, moves = [], carried = []] of steps) {
        list = step(list);
        if (moves.length > 0) {
          places = new Map(places);
          for (const [id, x, y] of moves) {
            places.set(id, { x, y });
            list = edit(list, id, {});
          }
          for (const [id, x, y] of carried) places.set(id, { x, y });
        }
        const byId = (id: string) => list.find((node) => node.id === id);
        const held = keep(list, places, wires, box(0, 0, 1000, 1000), noKeep, byId);
        expect(held, name).toEqual(heldInWindow(list, places, wires, window, noKeep, byId));
        held.forEach((node) => expect(node, name).toBe(byId(node.id)));
        expect(held === previous, name).toBe(same);
        previous = held;
      }
    });

    it('works every list out anew when told not to patch', () => {
      const keep = createHeldWindowKeeper<HeldNode>({ patches: false });
      const first = keep(nodes, positions, wires, window, new Set(), () => undefined);
      expect(keep(edit(nodes, 'away', {}), positions, wires, window, new Set(), () => undefined)).not.toBe(first);
    });
  });

  it('hands the library only wires whose two ends it holds', () => {
    const wires = [{ id: 'both', source: 'a', target: 'b' }, { id: 'one', source: 'a', target: 'c' }];
    expect(heldWires(wires, new Set(['a', 'b'])).map((wire) => wire.id)).toEqual(['both']);
  });

  it('answers the same list while the held nodes hold the same wires, and a new one when they do not', () => {
    const wires = [{ id: 'ab', source: 'a', target: 'b' }, { id: 'ac', source: 'a', target: 'c' }];
    const keep = createHeldWiresKeeper<HeldWire & { id: string }>();
    const first = keep(wires, new Set(['a', 'b']));
    expect(keep(wires, new Set(['b', 'a', 'd']))).toBe(first);
    const more = keep(wires, new Set(['a', 'b', 'c']));
    expect(more.map((wire) => wire.id)).toEqual(['ab', 'ac']);
    const redrawn = [{ ...wires[0] }, wires[1]];
    const fresh = keep(redrawn, new Set(['a', 'b', 'c']));
    expect(fresh).not.toBe(more);
    expect(fresh[0]).toBe(redrawn[0]);
  });
});

describe('createHeldIdsKeeper', () => {
  const ids = (...names: string[]) => names.map((id) => ({ id }));

  it.each([
    ['new records of the same nodes', ids('a', 'b', 'c'), true],
    ['the same nodes in another order', ids('c', 'a', 'b'), true],
    ['one node fewer', ids('a', 'b'), false],
    ['one node more', ids('a', 'b', 'c', 'd'), false],
    ['one node for another', ids('a', 'b', 'd'), false],
  ])('answers the set it answered last only for the same ids: %s', (_name, next, same) => {
    const keep = createHeldIdsKeeper();
    const first = keep(ids('a', 'b', 'c'));
    const answer = keep(next);
    expect(answer === first).toBe(same);
    expect([...answer].sort()).toEqual(next.map((node) => node.id).sort());
  });
});

describe('admitHeld', () => {
  const size = { width: 100, height: 100 };
  const task = (id: string, extra: Partial<HeldNode> = {}): HeldNode => ({ id, type: 'task', measured: size, ...extra });
  const row = Array.from({ length: 6 }, (_, index) => task(`n${index}`));
  const positions = new Map(row.map((node, index) => [node.id, { x: index * 200, y: 0 }]));
  const ids = (nodes: HeldNode[]) => nodes.map((node) => node.id);

  it('lets all in when no more than the limit wait', () => {
    expect(admitHeld(row, new Set(), new Set(), positions, { x: 0, y: 0 }, 6)).toMatchObject({ pending: false });
    expect(ids(admitHeld(row, new Set(), new Set(), positions, { x: 0, y: 0 }, 6).nodes)).toEqual(ids(row));
  });

  it('lets the nearest in first, keeps those let in before, and lets in frames, selected and kept nodes at once', () => {
    const nodes = [task('f', { type: 'frame' }), ...row, task('s', { selected: true }), task('k')];
    const first = admitHeld(nodes, new Set(), new Set(['k']), positions, { x: 1050, y: 50 }, 2);
    expect(first.pending).toBe(true);
    // In the given order, whatever the order of entry.
    expect(ids(first.nodes)).toEqual(['f', 'n4', 'n5', 's', 'k']);
    const second = admitHeld(nodes, first.admitted, new Set(['k']), positions, { x: 1050, y: 50 }, 2);
    expect(ids(second.nodes)).toEqual(['f', 'n2', 'n3', 'n4', 'n5', 's', 'k']);
    const third = admitHeld(nodes, second.admitted, new Set(['k']), positions, { x: 1050, y: 50 }, 2);
    expect(third.pending).toBe(false);
    expect(ids(third.nodes)).toEqual(ids(nodes));
  });

  it('forgets nodes that left the held set', () => {
    const before = admitHeld(row, new Set(), new Set(), positions, { x: 0, y: 0 }, 6);
    const after = admitHeld(row.slice(0, 2), before.admitted, new Set(), positions, { x: 0, y: 0 }, 6);
    expect([...after.admitted]).toEqual(['n0', 'n1']);
  });
});
