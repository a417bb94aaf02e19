import { describe, expect, it, vi } from 'vitest';
import type { Box, GraphNode, TaskData, Wire } from '../../model/records';
import { effectiveNodeStates } from '../../editing/positions';
import { dot, frame, port, task, wire } from '../../editing/graphs.testing';
import { nodesByIdOf } from '../../editing/wires';
import { createPositionsKeeper } from '../view/keptPositions';
import { projectNodes, type NodeProjectionCache } from '../view/projection';
import { createWireProjector } from '../view/wireReuse';
import { cardAtPoint, sceneHitItems, wireAtPoint } from './hits';
import { changedParts, patchedParts, type DrawOptions } from './draw';
import { createSceneBuilder } from './scene';
import type { LightScene } from './sceneTypes';

const FONT = { family: 'sans-serif', size: 14 };
const ALL: Box = { x: -10_000, y: -10_000, width: 20_000, height: 20_000 };

/** The canvas's projections, kept from call to call as the canvas keeps them. */
function projector() {
  const cache: NodeProjectionCache = new Map();
  const keepPositions = createPositionsKeeper();
  const projectWireSet = createWireProjector();
  const actions = { collapse: vi.fn(), reorderPort: vi.fn(), renamePort: vi.fn(), updateTask: vi.fn(), updateFrame: vi.fn() };
  return (nodes: GraphNode[], edges: Wire[]) => {
    const states = effectiveNodeStates(nodes);
    const wires = projectWireSet({ nodes, edges, markerPrefix: 'm', states, nodesById: nodesByIdOf(nodes), language: 'en' });
    const drawn = projectNodes({ nodes, states, proxies: wires.proxies, unsavedTemplates: new Set(), actions }, cache);
    return { nodes: drawn, edges: wires.edges, positions: keepPositions(nodes) };
  };
}

interface Painter {
  build: ReturnType<typeof createSceneBuilder>;
  project: ReturnType<typeof projector>;
}

function scene(nodes: GraphNode[], edges: Wire[] = [], options: { view?: Box; whole?: string[]; painter?: Painter } = {}) {
  const painter = options.painter ?? { build: createSceneBuilder(), project: projector() };
  const input = painter.project(nodes, edges);
  return painter.build({
    ...input,
    view: options.view ?? ALL,
    transform: [0, 0, 1],
    whole: new Set(options.whole ?? []),
    font: FONT,
  });
}

const pair = () => [task('a', { x: 0, y: 0 }, { outputs: [port('out')] }), task('b', { x: 400, y: 100 }, { inputs: [port('in')] })];

describe('the light scene', () => {
  it('paints task cards at their place and drawn size, but not dots, frames, hidden members or cards drawn whole', () => {
    const nodes = [
      frame('open', { x: 1000, y: 0 }),
      task('member', { x: 20, y: 50 }, {}, { parentId: 'open' }),
      frame('shut', { x: 2000, y: 0 }, {}, { collapsed: true }),
      task('inside', { x: 20, y: 50 }, {}, { parentId: 'shut' }),
      task('plain', { x: 0, y: 0 }),
      task('editing', { x: 300, y: 0 }),
      dot('dot', { x: 600, y: 0 }),
    ];
    const painted = scene(nodes, [], { whole: ['editing'] });
    expect([...painted.cards.keys()]).toEqual(['member', 'plain']);
    expect(painted.cards.get('member')).toMatchObject({ x: 1020, y: 50, width: 224, height: 88, title: 'member', selected: false, opacity: 1 });
  });

  it('leaves out what is outside the view, and keeps a wire whose ends are both outside but whose curve crosses it', () => {
    const nodes = [...pair(), task('far', { x: 5000, y: 5000 })];
    const painted = scene(nodes, [wire('w', 'a', 'out', 'b', 'in')], { view: { x: 250, y: 0, width: 50, height: 200 } });
    expect([...painted.cards.keys()]).toEqual([]);
    expect(painted.wires.map((item) => item.id)).toEqual(['w']);
  });

  it('joins a wire at the handles the canvas library joins it to', () => {
    const painted = scene(pair(), [wire('w', 'a', 'out', 'b', 'in')]);
    const [lane] = painted.wires[0].lanes;
    // The output handle's right edge and the input handle's left edge, at the middle of the first port row.
    const row = 46 + 7 + 14;
    expect([lane.curve[0], lane.curve[1]]).toEqual([229, row]);
    expect([lane.curve[6], lane.curve[7]]).toEqual([395, 100 + row]);
    expect(lane).toMatchObject({ start: false, end: true });
  });

  it('keeps the drawing of every card and wire whose record and place are unchanged', () => {
    const painter = { build: createSceneBuilder(), project: projector() };
    const nodes = [...pair(), task('c', { x: 0, y: 400 }, { inputs: [port('in')] })];
    const edges = [wire('w', 'a', 'out', 'b', 'in'), wire('v', 'a', 'out', 'c', 'in')];
    const before = scene(nodes, edges, { painter });
    const moved = nodes.map((node) => (node.id === 'b' ? { ...node, position: { x: 420, y: 100 } } : node));
    const after = scene(moved, edges, { painter });
    expect(after.cards.get('a')).toBe(before.cards.get('a'));
    expect(after.cards.get('c')).toBe(before.cards.get('c'));
    expect(after.cards.get('b')).not.toBe(before.cards.get('b'));
    const wires = (painted: typeof before) => new Map(painted.wires.map((item) => [item.id, item]));
    expect(wires(after).get('v')).toBe(wires(before).get('v'));
    expect(wires(after).get('w')).not.toBe(wires(before).get('w'));
  });

  it('keeps the wires of a card that was only selected, and drops what left the graph', () => {
    const painter = { build: createSceneBuilder(), project: projector() };
    const nodes = [...pair(), task('c', { x: 0, y: 400 }, { inputs: [port('in')] })];
    const edges = [wire('w', 'a', 'out', 'b', 'in'), wire('v', 'a', 'out', 'c', 'in')];
    const before = scene(nodes, edges, { painter });
    const selected = scene(
      nodes.map((node) => (node.id === 'a' ? { ...node, selected: true } : node)),
      edges,
      { painter },
    );
    expect(selected.cards.get('a')).toMatchObject({ selected: true });
    expect(selected.wires).toEqual(before.wires);
    selected.wires.forEach((item, index) => expect(item).toBe(before.wires[index]));

    const fewer = scene(nodes.filter((node) => node.id !== 'c'), [edges[0]], { painter });
    expect([...fewer.cards.keys()]).toEqual(['a', 'b']);
    expect(fewer.wires.map((item) => item.id)).toEqual(['w']);
    const again = scene(nodes, edges, { painter });
    expect([...again.cards.keys()]).toEqual(['a', 'b', 'c']);
    expect(again.wires.map((item) => item.id)).toEqual(['w', 'v']);
  });

  it("takes a wire's colour, dashes and states from its record", () => {
    const nodes = [task('a', { x: 0, y: 0 }, { outputs: [port('out', 'out', 'string')] }), task('b', { x: 400, y: 0 }, { inputs: [port('in', 'in', 'int')] })];
    const painted = scene(nodes, [{ ...wire('w', 'a', 'out', 'b', 'in'), selected: true, arrow: 'parallel' }]);
    const [drawn] = painted.wires;
    expect(drawn).toMatchObject({ dashed: true, selected: true, cut: false, dropTarget: false });
    expect(drawn.lanes.map((lane) => [lane.start, lane.end])).toEqual([
      [false, true],
      [true, false],
    ]);
  });
});

describe('hit tests of the light scene', () => {
  const nodes = [...pair(), task('over', { x: 100, y: 20 })];
  const painted = scene(nodes, [wire('w', 'a', 'out', 'b', 'in'), wire('v', 'a', 'out', 'b', 'in')]);

  it.each([
    ['on the curve', { x: 229, y: 67 }, 'v'],
    ['within half the pointer band', { x: 229, y: 67 - 11 }, 'v'],
    ['past the band', { x: 229, y: 67 - 13 }, undefined],
  ])('finds the topmost wire %s', (_case, point, found) => {
    expect(wireAtPoint(painted, point)?.id).toBe(found);
  });

  it('finds the topmost card under a point', () => {
    expect(cardAtPoint(painted, { x: 150, y: 40 })?.id).toBe('over');
    expect(cardAtPoint(painted, { x: 10, y: 10 })?.id).toBe('a');
    expect(cardAtPoint(painted, { x: 350, y: 10 })).toBeUndefined();
  });

  it('gives the cards and wire lanes in window points for the wire hit tests', () => {
    const zoomed = { ...painted, transform: [10, 20, 0.5] as const };
    const { cards, wires } = sceneHitItems(zoomed, { x: 100, y: 50 });
    expect([...cards][0]).toEqual({ id: 'a', box: { left: 110, top: 70, right: 110 + 112, bottom: 70 + 44 } });
    const first = [...wires][0];
    const points: { x: number; y: number }[] = [];
    first.sample((from) => {
      points.push(from);
      return true;
    });
    expect(points[0]).toEqual({ x: 110 + 229 / 2, y: 70 + 67 / 2 });
  });
});

describe('a scene patched from the last one', () => {
  const VIEW: Box = { x: -100, y: -100, width: 1200, height: 900 };
  // Twelve wired cards, and below them a frame with a card in it, wired to the last one.
  const grid = () => {
    const nodes: GraphNode[] = [frame('f', { x: 0, y: 700 })];
    const edges: Wire[] = [];
    for (let index = 0; index < 12; index += 1) {
      nodes.push(task(`n${index}`, { x: (index % 4) * 320, y: Math.floor(index / 4) * 200 }, { inputs: [port('in')], outputs: [port('out')] }));
      if (index > 0) edges.push(wire(`w${index}`, `n${index - 1}`, 'out', `n${index}`, 'in'));
    }
    nodes.push(task('m', { x: 20, y: 40 }, { inputs: [port('in')] }, { parentId: 'f' }));
    edges.push(wire('wm', 'n11', 'out', 'm', 'in'));
    return { nodes, edges };
  };
  const edit = (nodes: GraphNode[], id: string, change: (node: GraphNode) => GraphNode) => nodes.map((node) => (node.id === id ? change(node) : node));
  const retitle = (title: string) => (node: GraphNode) => ({ ...node, data: { ...node.data, title } }) as GraphNode;
  const select = (node: GraphNode) => ({ ...node, selected: true });

  // Each step from the grid (or, below, from the step before it): whether the scene is patched, and the wires it draws anew.
  const steps: [string, (nodes: GraphNode[]) => GraphNode[], boolean, string[]][] = [
    ['select a node', (nodes) => edit(nodes, 'n5', select), true, []],
    ['rename a node', (nodes) => edit(nodes, 'n6', retitle('renamed')), true, []],
    ['nothing changed', (nodes) => nodes, true, []],
    ['give a node an output', (nodes) => edit(nodes, 'n2', (node) => ({ ...node, data: { ...node.data, outputs: [...(node.data as TaskData).outputs, port('more')] } }) as GraphNode), true, []],
    ['put a port above a wired one', (nodes) => edit(nodes, 'n5', (node) => ({ ...node, data: { ...node.data, inputs: [port('first'), ...(node.data as TaskData).inputs] } }) as GraphNode), true, ['w5']],
    ['move a node', (nodes) => edit(nodes, 'n1', (node) => ({ ...node, position: { x: 40, y: 30 } })), true, ['w1', 'w2']],
    ['move a node out of view', (nodes) => edit(nodes, 'n1', (node) => ({ ...node, position: { x: 5000, y: 30 } })), false, []],
    ['move a frame, and the card in it', (nodes) => edit(nodes, 'f', (node) => ({ ...node, position: { x: 40, y: 650 } })), false, []],
    ['turn a node into a dot', (nodes) => edit(nodes, 'n3', (node) => ({ ...node, data: { ...node.data, kind: 'dot' } }) as GraphNode), false, []],
    ['select every node', (nodes) => nodes.map(select), true, []],
    ['turn the order round', (nodes) => [...nodes].reverse(), false, []],
  ];

  const cardsOf = (painted: LightScene) => [...painted.cards.entries()];

  it.each(steps)('draws what a scene built anew draws: %s', (_name, step, patched, redrawn) => {
    const { nodes, edges } = grid();
    const quick = { build: createSceneBuilder(), project: projector() };
    const plain = { build: createSceneBuilder({ patches: false }), project: projector() };
    const before = scene(nodes, edges, { painter: quick, view: VIEW });
    scene(nodes, edges, { painter: plain, view: VIEW });
    const changed = step(nodes);
    const after = scene(changed, edges, { painter: quick, view: VIEW });
    const built = scene(changed, edges, { painter: plain, view: VIEW });
    expect(cardsOf(after)).toEqual(cardsOf(built));
    expect(after.wires).toEqual(built.wires);
    expect(after.patch?.of === before).toBe(patched);
    expect(before.patch).toBeUndefined();
    expect(after.patch?.wires.map(([, drawn]) => drawn.id) ?? []).toEqual(redrawn);
  });

  it('marks the same places to paint again as comparing the two scenes does', () => {
    const { nodes, edges } = grid();
    const painter = { build: createSceneBuilder(), project: projector() };
    const options: DrawOptions = { width: 1200, height: 900, ratio: 1, font: FONT, hovered: 'w2' };
    let previous = scene(nodes, edges, { painter, view: VIEW });
    let records = nodes;
    for (const [name, step, patched] of steps) {
      if (!patched) continue;
      records = step(records);
      const next = scene(records, edges, { painter, view: VIEW });
      const moved = { ...options, hovered: name === 'select a node' ? 'w5' : options.hovered };
      const before = { scene: previous, options };
      const sorted = (parts: ReturnType<typeof changedParts>) => parts?.map((part) => JSON.stringify(part)).sort();
      expect(next.patch, name).toBeDefined();
      expect(sorted(patchedParts(before, next.patch!, next, moved, 1, { x: 0, y: 0 })), name).toEqual(sorted(changedParts(before, next, moved, 1, { x: 0, y: 0 })));
      previous = next;
    }
  });
});
