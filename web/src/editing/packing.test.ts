import { describe, expect, it } from 'vitest';
import { translate } from '../i18n';
import { findBoundaryNodes } from '../model/readGraphUtils';
import { validateGraph } from '../model/readGraph';
import { MAX_GRAPH_DEPTH, PALETTE, type Graph, type GraphNode, type TaskNode } from '../model/records';
import { nestedPath, nestedProject } from '../model/fixtures.testing';
import { updateGraphAt } from './locations';
import { exceedsNestingLimit } from './nestingLimit';
import { packSelection } from './packing';
import { absolutePosition } from './positions';
import { boundary, byId, frame, graph, nodeOf, packed, port, selectedIds, task, taskOf, wire } from './graphs.testing';

const selected = { selected: true };
const ids = (nodes: readonly GraphNode[]) => nodes.map((node) => node.id);

/** The packed node "K" of a result, its inside, and the inside's boundary nodes. */
function unpack(result: Graph) {
  const node = taskOf(result.nodes, 'K');
  const inside = node.data.subgraph!;
  const { inlet, outlet } = findBoundaryNodes(inside);
  return { node, inside, inlet: inlet!, outlet: outlet! };
}

/** The reader's structural rules hold for the result and its inside. */
function expectValid(result: Graph) {
  expect(() => validateGraph(result, false)).not.toThrow();
}

describe('packSelection', () => {
  it.each([
    ['nothing', graph([task('a'), task('b')])],
    ['one task node', graph([task('a', undefined, {}, selected), task('b')])],
    ['a frame holding one task node', graph([frame('F', undefined, selected), task('a', undefined, {}, { parentId: 'F' }), task('b')])],
  ])('returns the same graph when %s is selected', (_name, g) => {
    expect(packSelection(g, 'K')).toBe(g);
  });

  it('places the packed tasks, the boundary nodes and the packed node', () => {
    const g = graph([task('a', { x: 0, y: 0 }, {}, selected), task('b', { x: 400, y: 100 }, {}, selected), task('c', { x: 0, y: 900 })]);
    const result = packSelection(g, 'K');
    const { node, inside, inlet, outlet } = unpack(result);

    expect(ids(result.nodes)).toEqual(['c', 'K']);
    expect(selectedIds(result.nodes)).toEqual(['K']);
    expect(node.position).toEqual({ x: 200, y: 52 });
    expect(node.data).toMatchObject({ title: translate('打包节点'), kind: 'io', glyph: 'package', color: PALETTE[2], opacity: 1, inputs: [], outputs: [] });

    expect(ids(inside.nodes)).toEqual([inlet.id, outlet.id, 'a', 'b']);
    expect(inlet.id).toMatch(/^input-[0-9a-f]{32}$/);
    expect(outlet.id).toMatch(/^output-[0-9a-f]{32}$/);
    expect(inlet).toMatchObject({ position: { x: 0, y: 150 }, data: { title: 'Input', boundary: 'input', glyph: 'inlet', color: PALETTE[1] } });
    expect(outlet).toMatchObject({ position: { x: 1052, y: 150 }, data: { title: 'Output', boundary: 'output', glyph: 'outlet', color: PALETTE[3] } });
    expect(nodeOf(inside.nodes, 'a').position).toEqual({ x: 326, y: 80 });
    expect(nodeOf(inside.nodes, 'b').position).toEqual({ x: 726, y: 180 });
    expect(selectedIds(inside.nodes)).toEqual([]);
    expectValid(result);
  });

  it('takes a selected frame along with its members', () => {
    const g = graph([
      frame('F', { x: 100, y: 100 }, { ...selected, width: 648, height: 258 }),
      task('a', { x: 24, y: 46 }, {}, { parentId: 'F' }),
      task('b', { x: 400, y: 100 }, {}, { parentId: 'F' }),
    ]);
    const { inside, inlet, outlet } = unpack(packSelection(g, 'K'));
    expect(ids(inside.nodes)).toEqual(['F', inlet.id, outlet.id, 'a', 'b']);
    expect(nodeOf(inside.nodes, 'F').parentId).toBeUndefined();
    expect(nodeOf(inside.nodes, 'a')).toMatchObject({ parentId: 'F', position: { x: 24, y: 46 } });
    // The frame's canvas position (100, 100) shifted by (326, 80) - (124, 146).
    expect(nodeOf(inside.nodes, 'F').position).toEqual({ x: 302, y: 34 });
  });

  describe('within a frame of three tasks', () => {
    const nodes = (select: string[]) => [
      frame('F', { x: 100, y: 100 }, { width: 1000, height: 500 }, { manualSize: true }),
      ...['a', 'b', 'c'].map((id, i) => task(id, { x: 24 + 300 * i, y: 46 }, {}, { parentId: 'F', selected: select.includes(id) })),
    ];

    it('packs two of them into a packed node inside the frame', () => {
      const result = packSelection(graph(nodes(['a', 'b'])), 'K');
      expect(ids(result.nodes)).toEqual(['F', 'c', 'K']);
      const k = taskOf(result.nodes, 'K');
      expect(k.parentId).toBe('F');
      // Centred on the tasks' bounds (124..648, 146..234) in canvas coordinates.
      expect(absolutePosition(k, byId(result.nodes))).toEqual({ x: 274, y: 148 });
    });

    it('packs all three together with their frame', () => {
      const result = packSelection(graph(nodes(['a', 'b', 'c'])), 'K');
      expect(ids(result.nodes)).toEqual(['K']);
      expect(taskOf(result.nodes, 'K').parentId).toBeUndefined();
      expect(ids(unpack(result).inside.nodes).filter((id) => id.length === 1)).toEqual(['F', 'a', 'b', 'c']);
    });
  });

  it('cuts crossing wires at the boundary: one Input port per input, one Output port per output', () => {
    const g = graph(
      [
        task('src', { x: 0, y: 0 }, { outputs: [port('o', 'value')] }),
        task('a', { x: 300, y: 0 }, { inputs: [port('i', 'value')], outputs: [port('o', 'value', 'string')] }, selected),
        task('b', { x: 300, y: 200 }, { inputs: [port('i', 'value', 'float')], outputs: [port('o')] }, selected),
        task('x', { x: 600, y: 0 }, { inputs: [port('i')] }),
        task('y', { x: 600, y: 200 }, { inputs: [port('i')] }),
      ],
      [
        { ...wire('in1', 'src', 'o', 'a', 'i'), arrow: 'both', selected: true },
        wire('in2', 'src', 'o', 'b', 'i'),
        wire('out1', 'a', 'o', 'x', 'i'),
        wire('out2', 'a', 'o', 'y', 'i'),
        wire('inner', 'a', 'o', 'b', 'missing'),
      ],
    );
    const result = packSelection(g, 'K');
    const { node, inside, inlet, outlet } = unpack(result);

    expect(node.data.inputs.map((p) => [p.name, p.type])).toEqual([['value', 'int'], ['value 2', 'float']]);
    expect(node.data.outputs.map((p) => [p.name, p.type])).toEqual([['value', 'string']]);
    expect(inlet.data.outputs).toBe(node.data.inputs);
    expect(outlet.data.inputs).toBe(node.data.outputs);

    const [first, second] = node.data.inputs;
    const [out] = node.data.outputs;
    expect(result.edges).toEqual([
      { ...wire('in1', 'src', 'o', 'K', first.id), arrow: 'both', selected: false },
      wire('in2', 'src', 'o', 'K', second.id),
      wire('out1', 'K', out.id, 'x', 'i'),
      wire('out2', 'K', out.id, 'y', 'i'),
    ]);
    expect(inside.edges.map((w) => [w.source, w.sourceHandle, w.target, w.targetHandle])).toEqual([
      [inlet.id, first.id, 'a', 'i'],
      [inlet.id, second.id, 'b', 'i'],
      ['a', 'o', outlet.id, out.id],
      ['a', 'o', 'b', 'missing'],
    ]);
    expect(inside.edges.every((w) => w.arrow === 'forward' || w.id === 'inner')).toBe(true);
  });

  it('drops a crossing wire that does not resolve', () => {
    const g = graph(
      [task('a', undefined, {}, selected), task('b', undefined, {}, selected), task('x', undefined, { outputs: [port('o')] })],
      [wire('stale', 'x', 'o', 'a', 'nope')],
    );
    const result = packSelection(g, 'K');
    expect(result.edges).toEqual([]);
    expect(unpack(result).inside.edges).toEqual([]);
  });

  it('never packs boundary nodes, nor the frame that holds one', () => {
    const g = graph([
      frame('F', { x: 0, y: 0 }, { ...selected, width: 1000, height: 500 }, { manualSize: true }),
      { ...boundary('in', 'input', [], { parentId: 'F' }), position: { x: 24, y: 46 } },
      task('a', { x: 300, y: 46 }, {}, { parentId: 'F' }),
      task('b', { x: 600, y: 46 }, {}, { parentId: 'F' }),
      boundary('out', 'output', []),
    ]);
    const result = packSelection(g, 'K');
    expect(ids(result.nodes)).toEqual(['F', 'in', 'out', 'K']);
    expect(taskOf(result.nodes, 'K').parentId).toBe('F');
  });

  it('nests a level deeper, which the nesting limit counts', () => {
    let deep: TaskNode = packed('p1', [], []);
    for (let level = 2; level <= 3; level += 1) deep = packed(`p${level}`, [], [], [deep]);
    const nodes = [{ ...deep, selected: true }, task('b', undefined, {}, selected)];
    const packedAt = (level: number) => {
      const start = nestedProject(level, nodes);
      return exceedsNestingLimit(updateGraphAt(start, { path: nestedPath(level) }, (g) => packSelection(g, 'K')), start);
    };
    // The packed node adds one level above the three that p3 already holds.
    expect(packedAt(MAX_GRAPH_DEPTH - 4)).toBe(false);
    expect(packedAt(MAX_GRAPH_DEPTH - 3)).toBe(true);
  });
});
