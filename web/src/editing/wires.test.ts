import { describe, expect, it } from 'vitest';
import type { Wire } from '../model/records';
import { byId, dot, frame, graph, port, task, wire } from './graphs.testing';
import {
  canConnect,
  connectWire,
  hasWires,
  insertDotIntoWire,
  nodesByIdOf,
  resolveWire,
  setWireArrow,
  wiresByInputOf,
} from './wires';

const a = task('a', undefined, { inputs: [port('in', 'in', 'string')], outputs: [port('out', 'out', 'int'), port('out2', 'out2', 'int')] });
const b = task('b', undefined, { inputs: [port('in', 'in', 'int')], outputs: [port('out', 'out', 'int')] });
const base = graph([a, b, dot('d1'), dot('d2'), frame('f')], [wire('ab', 'a', 'out', 'b', 'in'), wire('d12', 'd1', 'dot-out', 'd2', 'dot-in')]);

const edgeIds = (edges: readonly Wire[]) => edges.map((w) => w.id);

describe('resolveWire', () => {
  it('reports a type mismatch without refusing the wire', () => {
    const mixed = resolveWire(byId(base.nodes), wire('x', 'b', 'out', 'a', 'in'));
    expect(mixed).toMatchObject({ source: b, target: a, output: { id: 'out' }, input: { id: 'in' }, matches: false });
  });

  it.each([
    ['a node to itself', wire('x', 'b', 'out', 'b', 'in')],
    ['a frame end', wire('x', 'f', 'out', 'b', 'in')],
    ['a missing output', wire('x', 'a', 'nope', 'b', 'in')],
    ['a missing input', wire('x', 'a', 'out', 'b', 'nope')],
    ['an input used as output', wire('x', 'a', 'in', 'b', 'in')],
  ])('resolves nothing for %s', (_, candidate) => {
    expect(resolveWire(byId(base.nodes), candidate)).toBeUndefined();
  });
});

describe('connectWire', () => {
  it('replaces the wire an input held and puts the new one last', () => {
    const g = graph(base.nodes, [wire('ab', 'a', 'out', 'b', 'in'), wire('other', 'd1', 'dot-out', 'd2', 'dot-in')]);
    const result = connectWire(g, wire('new', 'a', 'out2', 'b', 'in'));
    expect(edgeIds(result.edges)).toEqual(['other', 'new']);
  });

  it('accepts a loop through ordinary nodes whose types differ', () => {
    const result = connectWire(base, wire('ba', 'b', 'out', 'a', 'in'));
    expect(edgeIds(result.edges)).toEqual(['ab', 'd12', 'ba']);
  });

  it.each([
    ['the same output into the same input again', wire('again', 'a', 'out', 'b', 'in')],
    ['a wire from a node to its own input', wire('self', 'b', 'out', 'b', 'in')],
    ['an id that already exists, even with new ends', wire('ab', 'b', 'out', 'a', 'in')],
    ['a loop made only of dots', wire('loop', 'd2', 'dot-out', 'd1', 'dot-in')],
    ['a dot feeding itself', wire('self', 'd1', 'dot-out', 'd1', 'dot-in')],
    ['an end that names no node', wire('ghost', 'zz', 'out', 'b', 'in')],
  ])('refuses %s', (_, candidate) => {
    expect(connectWire(base, candidate)).toBe(base);
  });

  it('lets a dot chain be fed from an ordinary node', () => {
    const result = connectWire(base, wire('feed', 'a', 'out', 'd1', 'dot-in'));
    expect(edgeIds(result.edges)).toContain('feed');
  });

  it('checks against the current wires after each edit, not a stale index', () => {
    const three = graph([...base.nodes, dot('d3')], base.edges);
    const chained = connectWire(three, wire('d23', 'd2', 'dot-out', 'd3', 'dot-in'));
    expect(connectWire(chained, wire('back', 'd3', 'dot-out', 'd1', 'dot-in'))).toBe(chained);
    expect(canConnect(nodesByIdOf(chained.nodes), wiresByInputOf(chained.edges), wire('ok', 'a', 'out', 'd1', 'dot-in'))).toBe(true);
  });
});

describe('insertDotIntoWire', () => {
  const g = graph([...base.nodes, dot('free')], [{ ...wire('ab', 'a', 'out', 'b', 'in'), arrow: 'both' }, wire('d12', 'd1', 'dot-out', 'd2', 'dot-in')]);

  it('splits the wire at the dot, the second half right after the first', () => {
    const result = insertDotIntoWire(g, 'free', 'ab', 'ab2');
    expect(result.edges.slice(0, 2)).toEqual([
      { id: 'ab', source: 'a', sourceHandle: 'out', target: 'free', targetHandle: 'dot-in', arrow: 'both' },
      { id: 'ab2', source: 'free', sourceHandle: 'dot-out', target: 'b', targetHandle: 'in', arrow: 'both' },
    ]);
    expect(edgeIds(result.edges)).toEqual(['ab', 'ab2', 'd12']);
  });

  it.each([
    ['a dot that already has a wire', 'd1', 'ab', 'new'],
    ['a node that is no dot', 'a', 'ab', 'new'],
    ['a missing wire', 'free', 'zz', 'new'],
    ['an existing id for the second half', 'free', 'ab', 'd12'],
    ['the wire own id for the second half', 'free', 'ab', 'ab'],
  ])('refuses %s', (_, dotId, wireId, newId) => {
    expect(insertDotIntoWire(g, dotId, wireId, newId)).toBe(g);
  });
});

describe('setWireArrow', () => {
  it('returns the same graph when no wire differs', () => {
    expect(setWireArrow(base, ['ab', 'missing'], 'forward')).toBe(base);
  });

  it('changes only the wires in the set', () => {
    const result = setWireArrow(base, new Set(['ab']), 'parallel');
    expect(result.edges.map((w) => w.arrow)).toEqual(['parallel', 'forward']);
    expect(result.edges[1]).toBe(base.edges[1]);
  });
});

it('tells whether a node has wires', () => {
  expect(hasWires(base, 'b')).toBe(true);
  expect(hasWires(base, 'f')).toBe(false);
});

describe('nodesByIdOf', () => {
  const nodes = Array.from({ length: 120 }, (_, index) => task(`n${index}`));
  const renamed = (list: typeof nodes, index: number, title: string) => list.map((node, at) => (at === index ? { ...node, data: { ...node.data, title } } : node));
  const lookups = (list: typeof nodes) => {
    const index = nodesByIdOf(list);
    return { entries: [...index], size: index.size, each: list.map((node) => index.get(node.id)), missing: index.get('none') };
  };
  const plain = (list: typeof nodes) => {
    const index = new Map<string, (typeof nodes)[number]>();
    for (const node of list) index.set(node.id, node);
    return { entries: [...index], size: index.size, each: list.map((node) => index.get(node.id)), missing: undefined };
  };
  const twice = [...nodes.slice(0, 60), task('n5'), ...nodes.slice(61)];

  it.each<[string, (typeof nodes)[]]>([
    ['one record replaced after another', [nodes, renamed(nodes, 7, 'a'), renamed(renamed(nodes, 7, 'a'), 90, 'b')]],
    ['the same record replaced again', [nodes, renamed(nodes, 7, 'a'), renamed(nodes, 7, 'b')]],
    ['a record left out', [nodes, nodes.slice(1)]],
    ['many records replaced', [nodes, nodes.map((node) => ({ ...node }))]],
    ['an id twice, the earlier record replaced', [twice, renamed(twice, 5, 'hidden')]],
    ['an id twice, the later record replaced', [twice, renamed(twice, 60, 'shown')]],
  ])('indexes each list as a whole index would: %s', (_name, lists) => {
    for (const list of lists) expect(lookups(list)).toEqual(plain(list));
  });
});
