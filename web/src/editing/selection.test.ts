import { describe, expect, it } from 'vitest';
import { selectedTaskNodes, selectionClosure, setSelection } from './selection';
import { boundary, frame, graph, selectedIds, task, wire } from './graphs.testing';

describe('setSelection', () => {
  const a = task('a', undefined, {}, { selected: true });
  const b = task('b');
  const w1 = { ...wire('w1', 'a', 'o', 'b', 'i'), selected: true };
  const w2 = wire('w2', 'a', 'o', 'b', 'j');
  const g = graph([a, b], [w1, w2]);

  it('sets exactly the given flags and reuses items whose flag already matches', () => {
    const next = setSelection(g, ['b'], ['w2']);
    expect(selectedIds(next.nodes)).toEqual(['b']);
    expect(selectedIds(next.edges)).toEqual(['w2']);

    const same = setSelection(g, ['a'], ['w1']);
    expect(same.nodes[0]).toBe(a);
    expect(same.nodes[1]).toBe(b);
    expect(same.edges).toEqual([w1, w2]);
    expect(same.edges[0]).toBe(w1);
  });

  it('returns a new graph even when nothing changes', () => {
    const empty = graph([b], [w2]);
    const next = setSelection(empty, [], []);
    expect(next).not.toBe(empty);
    expect(next.nodes[0]).toBe(b);
  });
});

describe('selectionClosure', () => {
  // outer (selected) > inner > t, plus a boundary node inside outer, and two free tasks.
  const nodes = [
    frame('outer', undefined, { selected: true }),
    frame('inner', undefined, { parentId: 'outer' }),
    boundary('in', 'input', [], { parentId: 'outer' }),
    task('t', undefined, {}, { parentId: 'inner' }),
    task('free'),
    task('picked', undefined, {}, { selected: true }),
    boundary('out', 'output', [], { selected: true }),
  ];

  it('takes selected nodes and everything nested in selected frames, never a boundary node', () => {
    expect([...selectionClosure(nodes)]).toEqual(['outer', 'inner', 't', 'picked']);
  });

  it('selectedTaskNodes keeps list order and skips frames', () => {
    expect(selectedTaskNodes(nodes).map((node) => node.id)).toEqual(['t', 'picked']);
  });
});
