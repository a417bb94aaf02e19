import { describe, expect, it } from 'vitest';
import type { NodeChange } from '@xyflow/react';
import type { GraphNode, Size } from '../../model/records';
import { byId, dot, frame, task } from '../../editing/graphs.testing';
import { effectiveNodeStates } from '../../editing/positions';
import { canvasPositions } from '../../editing/view';
import { nodeSize } from '../../model/size';
import { startGuideTracking, trackNodeChanges, type GuideTracking } from './tracking';

function start(nodes: GraphNode[], draggedId: string, options: { touch?: boolean; dragged?: string[]; sizes?: Record<string, Size> } = {}) {
  return startGuideTracking({
    dragged: (options.dragged ?? [draggedId]).map((id) => ({ id })),
    touch: options.touch ?? false,
    nodes,
    nodesById: byId(nodes),
    measure: (id) => options.sizes?.[id],
  });
}

const move = (id: string, x: number, y: number, dragging = true): NodeChange => ({ id, type: 'position', position: { x, y }, dragging });

describe('startGuideTracking', () => {
  const a = task('a', { x: 0, y: 0 });
  const b = task('b', { x: 400, y: 0 });

  it.each([
    ['a touch drag', { touch: true }],
    ['a drag of two nodes', { dragged: ['a', 'b'] }],
  ])('tracks nothing for %s', (_name, options) => {
    expect(start([a, b], 'a', options)).toBeUndefined();
  });

  it('tracks nothing for a dot, or while a second node is selected', () => {
    expect(start([dot('d'), b], 'd')).toBeUndefined();
    expect(start([{ ...a, selected: true }, { ...b, selected: true }, task('c')], 'c')).toBeUndefined();
    expect(start([{ ...a, selected: true }, b], 'a')).toBeDefined();
  });

  it('lets a task snap to visible, opaque tasks only', () => {
    const nodes: GraphNode[] = [
      frame('shown', { x: 1000, y: 0 }),
      frame('folded', { x: 2000, y: 0 }, {}, { collapsed: true }),
      frame('clear', { x: 3000, y: 0 }, {}, { opacity: 0 }),
      a,
      b,
      task('hidden', { x: 10, y: 10 }, {}, { parentId: 'folded' }),
      task('invisible', { x: 10, y: 10 }, {}, { parentId: 'clear' }),
      task('inside', { x: 24, y: 46 }, {}, { parentId: 'shown' }),
      dot('d', { x: 500, y: 500 }),
    ];
    const tracking = start(nodes, 'a', { sizes: { b: { width: 224, height: 120 } } });
    expect(tracking?.references).toEqual([
      { x: 400, y: 0, width: 224, height: 120 },
      { x: 1024, y: 46, width: 224, height: 88 },
    ]);
    expect(tracking).toMatchObject({ anchor: 'a', centres: true, origin: { x: 0, y: 0 }, size: { width: 224, height: 88 } });
  });

  it('never lets a frame snap to its own members or to the frames around it', () => {
    const nodes: GraphNode[] = [
      frame('outer', { x: 0, y: 0 }, { width: 800, height: 600 }),
      frame('inner', { x: 50, y: 60 }, { parentId: 'outer' }),
      task('member', { x: 24, y: 46 }, {}, { parentId: 'inner' }),
      frame('other', { x: 900, y: 0 }),
      task('loose', { x: 900, y: 400 }),
    ];
    const tracking = start(nodes, 'inner');
    expect(tracking?.references).toEqual([
      { x: 900, y: 0, width: 272, height: 146 },
      { x: 900, y: 400, width: 224, height: 88 },
    ]);
    expect(tracking).toMatchObject({ centres: false, origin: { x: 0, y: 0 } });
  });

  it('reads the state and place of every node, in a frame or not, as the whole-graph computations give them', () => {
    const nodes: GraphNode[] = [
      frame('outer', { x: 300, y: 200 }, { width: 900, height: 700 }),
      frame('inner', { x: 40, y: 50 }, { parentId: 'outer' }),
      frame('folded', { x: 2000, y: 0 }, {}, { collapsed: true }),
      frame('faint', { x: 3000, y: 0 }, {}, { opacity: 0 }),
      task('top', { x: 0, y: 0 }),
      task('clear', { x: 50, y: 900 }, { opacity: 0 }),
      task('deep', { x: 24, y: 46 }, {}, { parentId: 'inner' }),
      task('folded-member', { x: 10, y: 10 }, {}, { parentId: 'folded' }),
      task('faint-member', { x: 10, y: 10 }, {}, { parentId: 'faint' }),
      task('far', { x: -800, y: 40 }),
    ];
    const places = canvasPositions(nodes);
    const states = effectiveNodeStates(nodes);
    // Every task but the dragged one that is drawn at all, where the canvas puts it.
    const plain = (dragged: string) =>
      nodes
        .filter((other) => other.type === 'task' && other.id !== dragged && states.get(other.id)!.opacity > 0 && states.get(other.id)!.collapsedAncestor === undefined)
        .map((other) => ({ ...places.get(other.id)!, ...nodeSize(other) }));
    for (const dragged of ['top', 'deep', 'far']) expect(start(nodes, dragged)?.references, dragged).toEqual(plain(dragged));
  });

  it('tracks nothing without references', () => {
    expect(start([a], 'a')).toBeUndefined();
  });
});

describe('trackNodeChanges', () => {
  // A task inside a frame at (100, 100); the reference's left edge is at canvas x 500.
  const nodes: GraphNode[] = [frame('f', { x: 100, y: 100 }), task('t', { x: 24, y: 46 }, {}, { parentId: 'f' }), task('r', { x: 500, y: 400 })];
  const tracking = start(nodes, 't') as GuideTracking;

  it('snaps the dragged position, relative to its frame, and shows the guides', () => {
    // Canvas x of the box: 100 + 174 = 274, its right edge 498: 2 short of the reference.
    const step = trackNodeChanges(tracking, [{ id: 'f', type: 'select', selected: false }, move('t', 174, 60)], 1);
    expect(step.changes[1]).toEqual(move('t', 176, 60));
    expect(step.changes[0]).toEqual({ id: 'f', type: 'select', selected: false });
    expect(step.guides?.alignment).toEqual([{ axis: 'y', at: 500, from: 160, to: 488, anchor: 'edge' }]);
    expect(step.tracking?.offset).toEqual({ x: 2, y: 0 });
  });

  it('keeps the last snap for the drop and then ends', () => {
    const dragging = trackNodeChanges(tracking, [move('t', 174, 60)], 1).tracking as GuideTracking;
    const drop = trackNodeChanges(dragging, [move('t', 174, 60, false)], 1);
    expect(drop.changes).toEqual([move('t', 176, 60, false)]);
    expect(drop.tracking).toBeUndefined();
    expect(drop.guides).toBeNull();
  });

  it('lands exactly where the pointer put it without a snap, and hides the guides', () => {
    const changes = [move('t', 0, 0)];
    const step = trackNodeChanges(tracking, changes, 1);
    expect(step.changes).toBe(changes);
    expect(step.guides).toBeNull();
  });

  it('computes the snap afresh at the current zoom', () => {
    // Beside the reference: 2 flow units short is 4 screen pixels at zoom 2, but 8 at zoom 4.
    expect(trackNodeChanges(tracking, [move('t', 174, 260)], 2).tracking?.offset).toEqual({ x: 2, y: 0 });
    expect(trackNodeChanges(tracking, [move('t', 174, 260)], 4).tracking?.offset).toEqual({ x: 0, y: 0 });
    // At zoom 2 the search radius is 90 flow units: 152 below the reference is out of range.
    expect(trackNodeChanges(tracking, [move('t', 174, 60)], 2).tracking?.offset).toEqual({ x: 0, y: 0 });
  });

  it('passes other batches through untouched', () => {
    const changes: NodeChange[] = [move('r', 0, 0), { id: 't', type: 'dimensions', dimensions: { width: 1, height: 1 } }];
    expect(trackNodeChanges(tracking, changes, 1)).toEqual({ changes, tracking, guides: undefined });
  });
});
