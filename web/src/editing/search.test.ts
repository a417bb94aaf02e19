import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import type { Graph, GraphNode } from '../model/records';
import { project } from '../model/fixtures.testing';
import { centerOnNode, revealNode, searchNodes } from './search';
import { frame, frameOf, graph, packed, port, selectedIds, task, taskOf, wire } from './graphs.testing';

afterEach(() => setLanguage('zh-CN'));

const comment = (id: string, note?: string) =>
  task(id, undefined, { kind: 'comment', title: id, note, inputs: [port('comment-in', '', 'string')], outputs: [port('comment-out', '', 'string')] });

describe('searchNodes', () => {
  const nodes: GraphNode[] = [
    frame('Frame value'),
    task('a.b'),
    task('axb'),
    task('ports', undefined, { inputs: [port('pi', 'VALUE in')], outputs: [port('po', 'other value')] }),
    task('mirror', undefined, { inEqualsOut: true, inputs: [port('mi', 'value')], outputs: [port('mo', 'value')] }),
    comment('c1', 'a value note'),
    comment('c2'),
    task('noted', undefined, { note: 'value' }),
  ];
  const start = project({ nodes });

  it.each([
    ['a query of blanks', 'name', '   ', []],
    ['a literal dot', 'name', 'A.B', ['a.b']],
    ['port names, outputs of in=out nodes once', 'attribute', 'value', ['ports', 'ports', 'mirror']],
    ['only comment notes', 'comment', 'value', ['c1']],
    ['no frame titles', 'name', 'frame', []],
  ] as const)('finds %s', (_, scope, query, found) => {
    expect(searchNodes(start, scope, query).map((match) => match.node.id)).toEqual(found);
  });

  it('reports the port, the whole text and the first occurrence', () => {
    const [match] = searchNodes(start, 'attribute', 'VALUE');
    expect(match).toMatchObject({ key: ':ports:pi', portId: 'pi', text: 'VALUE in', offset: 0, length: 5, canvasTitle: '主画布' });
    expect(match.location).toEqual({ path: [] });
  });

  it('ignores case beyond ASCII', () => {
    const accented = project({ nodes: [task('Ärger')] });
    expect(searchNodes(accented, 'name', 'äRG')[0]).toMatchObject({ offset: 0, length: 3 });
  });

  it('names neighbours by the first wire in and out between task nodes', () => {
    const chain = project({
      nodes: [
        task('up', undefined, { color: '#123456', outputs: [port('o')] }),
        task('up2', undefined, { outputs: [port('o')] }),
        task('mid', undefined, { inputs: [port('i'), port('j')], outputs: [port('o')] }),
        task('down', undefined, { inputs: [port('i')] }),
      ],
      edges: [wire('w1', 'up', 'o', 'mid', 'i'), wire('w2', 'up2', 'o', 'mid', 'j'), wire('w3', 'mid', 'o', 'down', 'i')],
    });
    const [match] = searchNodes(chain, 'name', 'mid');
    expect(match.previous).toEqual({ id: 'up', title: 'up', color: '#123456' });
    expect(match.next?.id).toBe('down');
    expect(searchNodes(chain, 'name', 'down')[0].next).toBeUndefined();
  });

  it('orders a graph before its packed insides, then the canvases, with path titles', () => {
    setLanguage('en');
    const inner = packed('p', [], [], [task('hit inner')]);
    const titled = packed('q', [], [], [task('hit titled')]);
    titled.data.subgraph = { ...titled.data.subgraph!, title: 'Inside' };
    const withTitle = { ...inner, data: { ...inner.data, title: 'Packed node' } };
    const canvas = { id: 'c', title: 'Second', graph: graph([task('hit canvas')]) };
    const tree = project({ nodes: [withTitle, task('hit main'), titled], canvases: [canvas] });
    const matches = searchNodes(tree, 'name', 'hit');
    expect(matches.map((m) => [m.node.id, m.canvasTitle, m.key])).toEqual([
      ['hit main', 'Main canvas', ':hit main:'],
      ['hit inner', 'Main canvas / Packed node', '/p:hit inner:'],
      ['hit titled', 'Main canvas / Inside', '/q:hit titled:'],
      ['hit canvas', 'Second', 'c:hit canvas:'],
    ]);
    expect(matches[1].location).toEqual({ path: ['p'] });
    expect(matches[3].location).toEqual({ canvasId: 'c', path: [] });
  });

  it('walks a very deep nesting without recursion', () => {
    let inside: Graph = graph([task('deep')]);
    for (let i = 0; i < 5000; i += 1) inside = graph([packed(`p${i}`, [], [], inside.nodes)]);
    expect(() => searchNodes(project({ nodes: inside.nodes }), 'name', 'deep')).not.toThrow();
  });
});

describe('revealNode', () => {
  const g = graph([
    frame('outer', { x: 0, y: 0 }, {}, { collapsed: true }),
    frame('inner', { x: 10, y: 10 }, { parentId: 'outer' }, { collapsed: true }),
    task('t', { x: 24, y: 46 }, { collapsed: true }, { parentId: 'inner' }),
    task('other', undefined, {}, { selected: true }),
  ]);

  it('expands only the frames for a name match, and selects just the node', () => {
    const result = revealNode(g, 't', 'name');
    expect(frameOf(result.nodes, 'outer').data.collapsed).toBe(false);
    expect(frameOf(result.nodes, 'inner').data.collapsed).toBe(false);
    expect(taskOf(result.nodes, 't').data.collapsed).toBe(true);
    expect(selectedIds(result.nodes)).toEqual(['t']);
  });

  it('expands the node too for a port or comment match, and refits', () => {
    const result = revealNode(g, 't', 'attribute');
    expect(taskOf(result.nodes, 't').data.collapsed).toBe(false);
    expect(frameOf(result.nodes, 'inner').height).toBe(88 + 46 + 24);
  });

  it('returns the same graph for an id that names no task node', () => {
    expect(revealNode(g, 'outer', 'name')).toBe(g);
    expect(revealNode(g, 'missing', 'name')).toBe(g);
  });
});

describe('centerOnNode', () => {
  const g = graph([frame('f', { x: 100, y: 100 }), task('t', { x: 0, y: 0 }, {}, { parentId: 'f' }), comment('big')]);
  const big = { ...g, nodes: g.nodes.map((n) => (n.id === 'big' && n.type === 'task' ? { ...n, data: { ...n.data, commentSize: { width: 2000, height: 1000 } } } : n)) };

  it('centres a node at 100 % at most', () => {
    expect(centerOnNode(g, 't', { width: 1000, height: 700 })).toEqual({ x: 500 - 212, y: 350 - 144, zoom: 1 });
  });

  it('zooms out to fit a large node with its margin', () => {
    const view = centerOnNode(big, 'big', { width: 1000, height: 700 })!;
    expect(view.zoom).toBeCloseTo(1000 / 2072);
  });

  it.each([
    ['a missing node', 'zz', { width: 1000, height: 700 }],
    ['a zero size', 't', { width: 0, height: 700 }],
  ])('yields nothing for %s', (_, id, size) => {
    expect(centerOnNode(g, id, size)).toBeUndefined();
  });
});
