import { describe, expect, it } from 'vitest';
import type { GraphNode } from '../model/records';
import { deleteNodes, deleteSelection } from './deleting';
import { absolutePosition } from './positions';
import { boundary, byId, frame, graph, nodeOf, port, task, wire } from './graphs.testing';

const canvasAt = (nodes: GraphNode[], id: string) => absolutePosition(nodeOf(nodes, id), byId(nodes));
const manual = { manualSize: true };

describe('deleteNodes', () => {
  // A > B > C > t, with a wire from t to u.
  const nodes = [
    frame('A', { x: 100, y: 100 }, { width: 900, height: 900 }, manual),
    frame('B', { x: 50, y: 60 }, { parentId: 'A', width: 700, height: 700 }, manual),
    frame('C', { x: 40, y: 60 }, { parentId: 'B', width: 500, height: 500 }, manual),
    task('t', { x: 30, y: 60 }, { outputs: [port('o')] }, { parentId: 'C' }),
    task('u', { x: 2000, y: 0 }, { inputs: [port('i')] }),
  ];
  const g = graph(nodes, [wire('w', 't', 'o', 'u', 'i')]);

  it.each<[string, string[], Record<string, string | undefined>]>([
    ['an inner frame: its members go to the outer frame', ['C'], { t: 'B' }],
    ['a chain of frames: members go to the nearest survivor', ['B', 'C'], { t: 'A' }],
    ['every frame: members go to the top level', ['A', 'B', 'C'], { t: undefined }],
    ['a middle frame: its frame member moves up', ['B'], { C: 'A', t: 'C' }],
  ])('deleting %s', (_name, ids, parents) => {
    const result = deleteNodes(g, ids);
    for (const id of ids) expect(result.nodes.some((node) => node.id === id)).toBe(false);
    for (const [id, parent] of Object.entries(parents)) {
      expect(nodeOf(result.nodes, id).parentId).toBe(parent);
      expect(canvasAt(result.nodes, id)).toEqual(canvasAt(nodes, id));
    }
    expect(result.edges).toEqual(g.edges);
  });

  it('removes the wires of deleted nodes and always returns a new graph', () => {
    expect(deleteNodes(g, ['u']).edges).toEqual([]);
    const same = deleteNodes(g, []);
    expect(same).not.toBe(g);
    same.nodes.forEach((node, i) => expect(node).toBe(g.nodes[i]));
  });
});

describe('deleteSelection', () => {
  it('returns a new graph even when nothing is selected', () => {
    const g = graph([task('a')], [wire('w', 'a', 'o', 'a', 'i')]);
    const result = deleteSelection(g);
    expect(result).not.toBe(g);
    expect(result).toEqual(g);
  });

  it('removes selected wires and nodes but keeps boundary nodes and their wires', () => {
    const nodes = [
      frame('F', { x: 0, y: 0 }, { selected: true, width: 600, height: 400 }, manual),
      task('kept', { x: 30, y: 60 }, {}, { parentId: 'F' }),
      boundary('in', 'input', [port('p')], { selected: true }),
      task('gone', { x: 900, y: 0 }, { inputs: [port('i'), port('j')] }, { selected: true }),
      task('sink', { x: 900, y: 300 }, { inputs: [port('i')], outputs: [port('o')] }),
    ];
    const edges = [
      wire('boundaryWire', 'in', 'p', 'sink', 'i'),
      { ...wire('selectedWire', 'sink', 'o', 'gone', 'j'), selected: true },
      wire('toGone', 'in', 'p', 'gone', 'i'),
    ];
    const result = deleteSelection(graph(nodes, edges));
    expect(result.nodes.map((node) => node.id)).toEqual(['kept', 'in', 'sink']);
    expect(nodeOf(result.nodes, 'kept').parentId).toBeUndefined();
    expect(result.edges.map((edge) => edge.id)).toEqual(['boundaryWire']);
  });
});
