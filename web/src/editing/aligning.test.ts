import { describe, expect, it } from 'vitest';
import type { GraphNode } from '../model/records';
import { alignSelection, type AlignEdge } from './aligning';
import { absolutePosition } from './positions';
import { byId, dot, frame, graph, nodeOf, port, task } from './graphs.testing';

const selected = { selected: true };

describe('alignSelection', () => {
  // a: 224 by 88 at (0, 0); b: 224 by 116 at canvas (300, 250) inside F; d: a 24 by 24 dot at (100, 500).
  const nodes: GraphNode[] = [
    frame('F', { x: 200, y: 200 }, { width: 1000, height: 1000 }, { manualSize: true }),
    task('a', { x: 0, y: 0 }, {}, selected),
    task('b', { x: 100, y: 50 }, { inputs: [port('x'), port('y')] }, { ...selected, parentId: 'F' }),
    dot('d', { x: 100, y: 500 }, 'int', selected),
    task('idle', { x: -500, y: -500 }),
  ];
  const g = graph(nodes);
  const edges = (result: GraphNode[], edge: AlignEdge) =>
    ['a', 'b', 'd'].map((id) => {
      const node = nodeOf(result, id);
      const at = absolutePosition(node, byId(result));
      const size = id === 'd' ? 24 : edge === 'bottom' && id === 'b' ? 116 : edge === 'bottom' ? 88 : 224;
      return edge === 'left' ? at.x : edge === 'top' ? at.y : edge === 'right' ? at.x + size : at.y + size;
    });

  it.each<[AlignEdge, number]>([
    ['left', 0],
    ['right', 524],
    ['top', 0],
    ['bottom', 524],
  ])('lines up the %s edges at %d', (edge, target) => {
    const result = alignSelection(g, edge);
    expect(edges(result.nodes, edge)).toEqual([target, target, target]);
    expect(nodeOf(result.nodes, 'idle')).toBe(nodes[4]);
  });

  it('returns the same graph with fewer than two task nodes or when already aligned', () => {
    const one = graph([frame('F', undefined, selected), task('a', undefined, {}, selected), task('b')]);
    expect(alignSelection(one, 'left')).toBe(one);
    const aligned = alignSelection(g, 'left');
    expect(alignSelection(aligned, 'left')).toBe(aligned);
  });
});
