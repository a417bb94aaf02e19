import { describe, expect, it, vi } from 'vitest';
import type { Box, GraphNode, Wire } from '../../model/records';
import { effectiveNodeStates } from '../../editing/positions';
import { canvasPositions } from '../../editing/view';
import { dot, frame, port, task, wire } from '../../editing/graphs.testing';
import { nodesByIdOf } from '../../editing/wires';
import { projectNodes, type NodeProjectionCache } from '../view/projection';
import { createWireProjector } from '../view/wireReuse';
import { cardAtPoint, sceneHitItems, wireAtPoint } from './hits';
import { createSceneBuilder } from './scene';

const FONT = { family: 'sans-serif', size: 14 };
const ALL: Box = { x: -10_000, y: -10_000, width: 20_000, height: 20_000 };

/** The canvas's projections, kept from call to call as the canvas keeps them. */
function projector() {
  const cache: NodeProjectionCache = new Map();
  const projectWireSet = createWireProjector();
  const actions = { collapse: vi.fn(), reorderPort: vi.fn(), renamePort: vi.fn(), updateTask: vi.fn(), updateFrame: vi.fn() };
  return (nodes: GraphNode[], edges: Wire[]) => {
    const states = effectiveNodeStates(nodes);
    const wires = projectWireSet({ nodes, edges, markerPrefix: 'm', states, nodesById: nodesByIdOf(nodes), language: 'en' });
    const drawn = projectNodes({ nodes, states, proxies: wires.proxies, unsavedTemplates: new Set(), actions }, cache);
    return { nodes: drawn, edges: wires.edges, positions: canvasPositions(nodes) };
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
