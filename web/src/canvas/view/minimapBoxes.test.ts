import { describe, expect, it } from 'vitest';
import { frame, task } from '../../editing/graphs.testing';
import { FEW_CHANGES } from '../../editing/listChanges';
import { canvasPositions } from '../../editing/view';
import type { GraphNode } from '../../model/records';
import { createPositionsKeeper } from './keptPositions';
import { createBoxesKeeper, type MinimapNode } from './minimapBoxes';

// Drawn records as the canvas hands them over: the same object while the graph record stays.
const drawnRecords = new WeakMap<GraphNode, MinimapNode>();
const drawn = (nodes: readonly GraphNode[]) =>
  nodes.map((node) => {
    let record = drawnRecords.get(node);
    if (!record) {
      record = { ...node, measured: node.id === 'unmeasured' ? undefined : { width: node.type === 'frame' ? 272 : 224, height: 88 } };
      drawnRecords.set(node, record);
    }
    return record;
  });

const f = frame('f', { x: 100, y: 100 });
const a = task('a', { x: 10, y: 20 }, undefined, { parentId: 'f' });
const b = task('b', { x: 500, y: 0 });
const c = task('c', { x: 900, y: 0 }, { color: '#f08a8a' });
const start = [f, a, b, c, task('unmeasured'), { ...task('h'), hidden: true } as GraphNode];
const set = (nodes: readonly GraphNode[], id: string, change: (node: GraphNode) => GraphNode) => nodes.map((node) => (node.id === id ? change(node) : node));
const moveB = set(start, 'b', (node) => ({ ...node, position: { x: 520, y: 30 } }));
const recolourB = set(moveB, 'b', (node) => ({ ...node, data: { ...node.data, color: '#f0c674' } }) as GraphNode);
const selectB = set(recolourB, 'b', (node) => ({ ...node, selected: true }));
const hideC = set(selectB, 'c', (node) => ({ ...node, hidden: true }));
const moveF = set(hideC, 'f', (node) => ({ ...node, position: { x: 0, y: 0 } }));
const moveA = set(moveF, 'a', (node) => ({ ...node, position: { x: 40, y: 40 } }));
const added = [...moveA, task('new', { x: 5, y: 5 })];
const spread = [...added, ...Array.from({ length: FEW_CHANGES }, (_, index) => task(`t${index}`, { x: index, y: 300 }))];
const spreadMoved = spread.map((node) => (node.id.startsWith('t') ? { ...node, position: { x: node.position.x, y: 400 } } : node));

describe('createBoxesKeeper', () => {
  it('answers what a fresh keeper answers, edit after edit, keeping equal boxes as the same objects and a whole unchanged list as itself', () => {
    const keep = createBoxesKeeper();
    // Places as the canvas keeps them: the same map while no node moved.
    const keepPositions = createPositionsKeeper();
    let previous: { nodes: readonly MinimapNode[]; boxes: ReturnType<typeof keep> } | undefined;
    const versions: [string, readonly GraphNode[], 'same list' | 'new list'][] = [
      ['the start', start, 'new list'],
      ['the same records', [...start], 'same list'],
      ['a moved node', moveB, 'new list'],
      ['a new colour', recolourB, 'new list'],
      ['a selection, which no box shows', selectB, 'same list'],
      ['a node hidden', hideC, 'new list'],
      ['a moved frame, whose member moves too', moveF, 'new list'],
      ['a moved member', moveA, 'new list'],
      ['a node added', added, 'new list'],
      ['more nodes', spread, 'new list'],
      ['more of them moved than are patched', spreadMoved, 'new list'],
    ];
    for (const [name, graphNodes, list] of versions) {
      const nodes = drawn(graphNodes);
      const boxes = keep(nodes, keepPositions(graphNodes));
      expect(boxes, name).toEqual(createBoxesKeeper()(nodes, canvasPositions(graphNodes)));
      if (previous) {
        expect(boxes === previous.boxes, name).toBe(list === 'same list');
        // A box equal to the one its node had is that object.
        const before = new Map(previous.boxes.map((box, index) => [JSON.stringify(box), previous!.boxes[index]]));
        for (const box of boxes) {
          const equal = before.get(JSON.stringify(box));
          if (equal) expect(box, name).toBe(equal);
        }
      }
      previous = { nodes, boxes };
    }
  });

  it('takes a repeated id in its stride', () => {
    const twice = [b, c, { ...c, position: { x: 1, y: 1 } }];
    const keep = createBoxesKeeper();
    keep(drawn(twice), canvasPositions(twice));
    const moved = set(twice, 'c', (node) => ({ ...node, position: { x: 2, y: 2 } }));
    const nodes = drawn(moved);
    expect(keep(nodes, canvasPositions(moved))).toEqual(createBoxesKeeper()(nodes, canvasPositions(moved)));
  });
});
