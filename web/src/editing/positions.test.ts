import { describe, expect, it } from 'vitest';
import type { FrameNode, GraphNode, Position, TaskNode } from '../model/records';
import {
  absolutePosition,
  childrenByParent,
  effectiveNodeStates,
  fitFrames,
  hasAncestorIn,
  reparentNode,
} from './positions';

function frame(id: string, position: Position, fields: Partial<Omit<FrameNode, 'data'>> & { data?: Partial<FrameNode['data']> } = {}): FrameNode {
  const { data, ...rest } = fields;
  return {
    id, type: 'frame', position, width: 272, height: 146, ...rest,
    data: { title: '', color: '#6edec4', opacity: 1, collapsed: false, manualSize: false, ...data },
  };
}

/** An io node without ports: 224 by 88. Two inputs make it 224 by 116. */
function task(id: string, position: Position, parentId?: string, extra: Partial<TaskNode['data']> = {}): TaskNode {
  const node: TaskNode = {
    id, type: 'task', position,
    data: { title: id, kind: 'io', color: '#6edec4', opacity: 1, glyph: 'box', inputs: [], outputs: [], collapsed: false, ...extra },
  };
  if (parentId) node.parentId = parentId;
  return node;
}

const twoInputs = {
  inputs: [
    { id: 'a', name: 'a', type: 'int' as const },
    { id: 'b', name: 'b', type: 'int' as const },
  ],
};

const byId = (nodes: GraphNode[]) => new Map(nodes.map((node) => [node.id, node]));
const find = (nodes: GraphNode[], id: string) => nodes.find((node) => node.id === id)!;

describe('parent chains', () => {
  const nodes: GraphNode[] = [
    frame('outer', { x: 100, y: 100 }),
    frame('inner', { x: 10, y: 20 }, { parentId: 'outer' }),
    task('t', { x: 1, y: 2 }, 'inner'),
  ];
  const map = byId(nodes);

  it('adds the positions of all ancestors', () => {
    expect(absolutePosition(find(nodes, 't'), map)).toEqual({ x: 111, y: 122 });
  });

  it('stops at a parent the map does not hold and survives a cycle', () => {
    expect(absolutePosition(task('x', { x: 1, y: 1 }, 'missing'), map)).toEqual({ x: 1, y: 1 });
    const cyclic = [frame('a', { x: 1, y: 0 }, { parentId: 'b' }), frame('b', { x: 2, y: 0 }, { parentId: 'a' })];
    expect(absolutePosition(cyclic[0], byId(cyclic)).x).toBeGreaterThan(0);
    expect(hasAncestorIn(cyclic[0], byId(cyclic), new Set(['z']))).toBe(false);
  });

  it('finds ancestors but not the node itself', () => {
    expect(hasAncestorIn(find(nodes, 't'), map, new Set(['outer']))).toBe(true);
    expect(hasAncestorIn(find(nodes, 'inner'), map, new Set(['inner']))).toBe(false);
  });

  it('reparents without moving on the canvas, also into a frame not yet in the map', () => {
    const t = find(nodes, 't');
    const top = reparentNode(t, undefined, map);
    expect(top).toEqual({ ...task('t', { x: 111, y: 122 }) });
    expect('parentId' in top).toBe(false);
    const fresh = frame('fresh', { x: 50, y: 50 }, { parentId: 'outer' });
    expect(reparentNode(t, fresh, map)).toMatchObject({ parentId: 'fresh', position: { x: -39, y: -28 } });
  });

  it('groups children by parent in list order', () => {
    const list = [frame('f', { x: 0, y: 0 }), task('a', { x: 0, y: 0 }, 'f'), task('b', { x: 0, y: 0 }), task('c', { x: 0, y: 0 }, 'f')];
    expect(childrenByParent(list).get('f')?.map((node) => node.id)).toEqual(['a', 'c']);
  });
});

describe('fitFrames', () => {
  it('returns the same list when there is nothing to fit', () => {
    const plain = [task('a', { x: 0, y: 0 })];
    expect(fitFrames(plain)).toBe(plain);
    const fitted = fitFrames([frame('f', { x: 0, y: 0 }), task('a', { x: 100, y: 100 }, 'f')]);
    expect(fitFrames(fitted)).toBe(fitted);
  });

  it('sizes an empty frame to the default unless the user sized it', () => {
    const [empty] = fitFrames([frame('f', { x: 5, y: 5 }, { width: 400, height: 400 })]);
    expect(empty).toMatchObject({ position: { x: 5, y: 5 }, width: 272, height: 146 });
    const manual = [frame('f', { x: 5, y: 5 }, { width: 400, height: 400, data: { manualSize: true } })];
    expect(fitFrames(manual)).toBe(manual);
  });

  it('moves a fitted frame to its member and keeps the member on the canvas', () => {
    const nodes = fitFrames([frame('f', { x: 0, y: 0 }), task('a', { x: 100, y: 100 }, 'f', twoInputs)]);
    expect(find(nodes, 'f')).toMatchObject({ position: { x: 76, y: 54 }, width: 272, height: 186 });
    expect(find(nodes, 'a').position).toEqual({ x: 24, y: 46 });
  });

  it('lets a manual frame only grow, leftwards when a member passes its padded edge', () => {
    const manual = { width: 400, height: 300, data: { manualSize: true } };
    const inside = [frame('f', { x: 0, y: 0 }, manual), task('a', { x: 50, y: 60 }, 'f'), task('b', { x: 100, y: 100 }, 'f')];
    expect(fitFrames(inside)).toBe(inside);

    const past = fitFrames([frame('f', { x: 0, y: 0 }, manual), task('a', { x: 14, y: 60 }, 'f'), task('b', { x: 100, y: 100 }, 'f')]);
    expect(find(past, 'f')).toMatchObject({ position: { x: -10, y: 0 }, width: 410, height: 300 });
    expect(find(past, 'a').position).toEqual({ x: 24, y: 60 });
    expect(find(past, 'b').position).toEqual({ x: 110, y: 100 });
  });

  it('grows an outer frame with its inner frame in the same call', () => {
    const first = fitFrames([
      frame('outer', { x: 0, y: 0 }),
      frame('inner', { x: 24, y: 46 }, { parentId: 'outer' }),
      task('a', { x: 24, y: 46 }, 'inner'),
      task('b', { x: 24, y: 46 }, 'inner'),
    ]);
    expect(fitFrames(first)).toBe(first);
    const moved = first.map((node) => (node.id === 'b' ? { ...node, position: { x: 24, y: 346 } } : node));
    const nodes = fitFrames(moved);
    expect(find(nodes, 'inner')).toMatchObject({ width: 272, height: 458 });
    expect(find(nodes, 'outer')).toMatchObject({ width: 320, height: 528 });
    expect(absolutePosition(find(nodes, 'b'), byId(nodes))).toEqual(absolutePosition(find(moved, 'b'), byId(moved)));
  });

  it('counts a collapsed member frame as a heading and still fits the collapsed frame itself', () => {
    const nodes = fitFrames([
      frame('outer', { x: 0, y: 0 }),
      frame('inner', { x: 24, y: 46 }, { width: 999, height: 999, parentId: 'outer', data: { collapsed: true } }),
      task('a', { x: 24, y: 46 }, 'inner'),
    ]);
    expect(find(nodes, 'inner')).toMatchObject({ width: 272, height: 158 });
    expect(find(nodes, 'outer')).toMatchObject({ width: 320, height: 116 });
  });

  it('records previews without moving anything and drops them on the next normal fit', () => {
    const start = [frame('f', { x: 0, y: 0 }), task('a', { x: 100, y: 100 }, 'f', twoInputs)];
    const previewed = fitFrames(start, { preview: true });
    expect(find(previewed, 'f')).toMatchObject({ position: { x: 0, y: 0 }, width: 272, height: 146, preview: { x: 76, y: 54, width: 272, height: 186 } });
    expect(find(previewed, 'a')).toBe(start[1]);
    expect(fitFrames(previewed, { preview: true })).toBe(previewed);

    const normal = fitFrames(previewed);
    expect('preview' in find(normal, 'f')).toBe(false);
    expect(find(normal, 'f')).toMatchObject({ position: { x: 76, y: 54 } });
  });

  it('removes a stale preview from a frame that already fits', () => {
    const fitted = fitFrames([frame('f', { x: 0, y: 0 }), task('a', { x: 100, y: 100 }, 'f')]);
    const stale = fitted.map((node) => (node.type === 'frame' ? { ...node, preview: { x: 1, y: 1, width: 1, height: 1 } } : node));
    expect('preview' in find(fitFrames(stale), 'f')).toBe(false);
    expect('preview' in find(fitFrames(stale, { preview: true }), 'f')).toBe(false);
  });

  it('stays put on a second fit with fractional positions', () => {
    const once = fitFrames([frame('f', { x: 0.3, y: 0.7 }), task('a', { x: -249.65, y: 0.1 }, 'f')]);
    expect(fitFrames(once)).toBe(once);
  });

  it('handles a deep chain of frames in one linear pass', () => {
    const depth = 20_000;
    const nodes: GraphNode[] = [];
    for (let i = 0; i < depth; i += 1) nodes.push(frame(`f${i}`, { x: 0, y: 0 }, i > 0 ? { parentId: `f${i - 1}` } : {}));
    nodes.push(task('a', { x: 0, y: 0 }, `f${depth - 1}`));
    // Work is counted as reads of the nodes' fields: a linear pass reads each
    // node a bounded number of times, a pass per level about depth² / 2 times.
    let reads = 0;
    const counted = nodes.map((node) => new Proxy(node, {
      get(target, key, receiver) {
        reads += 1;
        return Reflect.get(target, key, receiver);
      },
    }));
    const fitted = fitFrames(counted);
    expect(reads).toBeLessThan(100 * nodes.length);
    expect(find(fitted, 'f0')).toMatchObject({ width: 224 + 48 * depth });
  });
});

describe('effectiveNodeStates', () => {
  it('multiplies opacities down the chain', () => {
    const states = effectiveNodeStates([
      frame('outer', { x: 0, y: 0 }, { data: { opacity: 0.8 } }),
      frame('inner', { x: 0, y: 0 }, { parentId: 'outer', data: { opacity: 0.5 } }),
      task('t', { x: 0, y: 0 }, 'inner', { opacity: 0.5 }),
    ]);
    expect(states.get('t')?.opacity).toBeCloseTo(0.2);
    expect(states.get('t')?.collapsedAncestor).toBeUndefined();
  });

  it('hides a node under the outermost collapsed frame', () => {
    const states = effectiveNodeStates([
      frame('outer', { x: 0, y: 0 }, { data: { collapsed: true } }),
      frame('inner', { x: 0, y: 0 }, { parentId: 'outer', data: { collapsed: true } }),
      task('t', { x: 0, y: 0 }, 'inner'),
    ]);
    expect(states.get('outer')).toEqual({ opacity: 1, collapsedFrame: true });
    expect(states.get('inner')).toEqual({ opacity: 1, collapsedFrame: true, collapsedAncestor: 'outer' });
    expect(states.get('t')?.collapsedAncestor).toBe('outer');
  });
});
