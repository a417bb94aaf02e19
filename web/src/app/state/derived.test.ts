import { describe, expect, it } from 'vitest';
import type { Graph } from '../../model/records';
import { frame, task, wire } from '../../model/fixtures.testing';
import { selectedTaskNodes } from '../../editing/selection';
import { selectionFacts } from './derived';

const selected = { selected: true };

describe('selection facts', () => {
  it.each<[string, Graph, Partial<ReturnType<typeof selectionFacts>>]>([
    ['nothing', { nodes: [task('a')], edges: [] }, { hasSelection: false, canRemove: false, canCopy: false, canPack: false }],
    [
      'a boundary node only',
      { nodes: [task('in', { boundary: 'input' }, selected)], edges: [] },
      { hasSelection: true, canRemove: false, canCopy: false },
    ],
    ['a wire only', { nodes: [], edges: [{ ...wire('w', 'a', 'o', 'b', 'i'), selected: true }] }, { canRemove: true, canCopy: false }],
    [
      'two task nodes',
      { nodes: [task('a', {}, selected), task('b', {}, selected)], edges: [] },
      { canAlign: true, canPack: true, canCopy: true },
    ],
    [
      'a frame holding two task nodes',
      { nodes: [frame('f', selected), task('a', {}, { parentId: 'f' }), task('b', {}, { parentId: 'f' })], edges: [] },
      { canAlign: false, canPack: true, canRemove: true },
    ],
  ])('%s', (_name, graph, expected) => {
    expect(selectionFacts(graph)).toMatchObject(expected);
  });

  it.each<[string, Graph['nodes']]>([
    ['one task node', [task('a', {}, selected), task('b')]],
    ['a task node and a boundary node', [task('a', {}, selected), task('in', { boundary: 'input' }, selected)]],
    ['two task nodes inside an unselected frame', [frame('f'), task('a', {}, { parentId: 'f', ...selected }), task('b', {}, { parentId: 'f', ...selected })]],
    ['a frame holding one task node, and another task node', [frame('f', selected), task('a', {}, { parentId: 'f' }), task('b', {}, selected)]],
    ['a frame holding one task node and a boundary node', [frame('f', selected), task('a', {}, { parentId: 'f' }), task('in', { boundary: 'input' }, { parentId: 'f' })]],
    ['an empty frame', [frame('f', selected)]],
  ])('can pack with %s exactly when the packed task nodes are two or more', (_name, nodes) => {
    expect(selectionFacts({ nodes, edges: [] }).canPack).toBe(selectedTaskNodes(nodes).length >= 2);
  });

  it('answers the same facts for the same node and wire lists, and new ones when either list is new', () => {
    const graph: Graph = { nodes: [task('a', {}, selected)], edges: [{ ...wire('w', 'a', 'o', 'b', 'i'), selected: true }] };
    const facts = selectionFacts(graph);
    expect(selectionFacts({ ...graph })).toBe(facts);
    const unselected = { ...graph, edges: [wire('w', 'a', 'o', 'b', 'i')] };
    expect(selectionFacts(unselected)).toMatchObject({ selectedEdges: [], canRemove: true });
    expect(selectionFacts({ ...unselected, nodes: [task('a')] })).toMatchObject({ selectedNodes: [], hasSelection: false, canRemove: false });
  });
});
