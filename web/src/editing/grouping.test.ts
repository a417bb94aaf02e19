import { describe, expect, it } from 'vitest';
import type { GraphNode } from '../model/records';
import { groupSelection, moveNodeToFrame, toggleCollapsed } from './grouping';
import { absolutePosition } from './positions';
import { byId, dot, frame, frameOf, graph, nodeOf, selectedIds, task, taskOf } from './graphs.testing';

const canvasAt = (nodes: GraphNode[], id: string) => absolutePosition(nodeOf(nodes, id), byId(nodes));

describe('groupSelection', () => {
  it('creates the frame inside the common parent and wraps the members', () => {
    const nodes = [
      frame('P', { x: 100, y: 100 }, { width: 596, height: 180 }),
      task('a', { x: 24, y: 46 }, {}, { parentId: 'P', selected: true }),
      task('b', { x: 300, y: 46 }, {}, { parentId: 'P', selected: true }),
      task('c', { x: 900, y: 0 }),
    ];
    const result = groupSelection(nodes, { x: 0, y: 0 }, 'G');
    const group = frameOf(result, 'G');
    expect(group.parentId).toBe('P');
    expect(taskOf(result, 'a').parentId).toBe('G');
    expect(taskOf(result, 'b').parentId).toBe('G');
    expect(group).toMatchObject({ position: { x: 24, y: 46 }, width: 548, height: 158 });
    expect(canvasAt(result, 'a')).toEqual({ x: 124, y: 146 });
    expect(canvasAt(result, 'b')).toEqual({ x: 400, y: 146 });
    expect(selectedIds(result)).toEqual(['G']);
    expect(result.map((node) => node.id)).toEqual(['P', 'G', 'a', 'b', 'c']);
    expect(taskOf(result, 'c')).toBe(nodes[3]);
  });

  it('creates a top-level frame when the selection spans frames', () => {
    const nodes = [
      frame('P'),
      task('a', { x: 24, y: 46 }, {}, { parentId: 'P', selected: true }),
      task('b', { x: 400, y: 300 }, {}, { selected: true }),
    ];
    const result = groupSelection(nodes, { x: 0, y: 0 }, 'G');
    expect(frameOf(result, 'G').parentId).toBeUndefined();
    expect(canvasAt(result, 'a')).toEqual({ x: 24, y: 46 });
    expect(canvasAt(result, 'b')).toEqual({ x: 400, y: 300 });
  });

  it('moves only a selected frame, not its selected members, into the group', () => {
    const nodes = [
      frame('F', { x: 0, y: 0 }, { selected: true, width: 272, height: 158 }),
      task('a', { x: 24, y: 46 }, {}, { parentId: 'F', selected: true }),
    ];
    const result = groupSelection(nodes, { x: 0, y: 0 }, 'G');
    expect(frameOf(result, 'F').parentId).toBe('G');
    expect(taskOf(result, 'a').parentId).toBe('F');
    expect(selectedIds(result)).toEqual(['G']);
  });

  it('places an empty frame at the position and still returns a new list', () => {
    const nodes = [task('a')];
    const result = groupSelection(nodes, { x: 10, y: 20 }, 'G');
    expect(result).not.toBe(nodes);
    expect(frameOf(result, 'G')).toMatchObject({ position: { x: 10, y: 20 }, width: 272, height: 146, selected: true });
  });
});

describe('moveNodeToFrame', () => {
  // F > G > t, and a free task u.
  const nodes = [
    frame('F', { x: 100, y: 100 }, { width: 800, height: 600 }, { manualSize: true }),
    frame('G', { x: 50, y: 50 }, { parentId: 'F', width: 400, height: 300 }, { manualSize: true }),
    task('t', { x: 30, y: 60 }, {}, { parentId: 'G' }),
    task('u', { x: 1000, y: 1000 }),
  ];

  it.each([
    ['an unknown frame', 'X', 't', true],
    ['a task as the frame', 'u', 't', true],
    ['an unknown node', 'F', 'X', true],
    ['the frame itself', 'F', 'F', true],
    ['a frame into its own descendant', 'G', 'F', true],
    ['leaving a frame that is not the direct parent', 'F', 't', false],
    ['entering the current parent', 'G', 't', true],
  ])('refuses %s', (_name, frameId, nodeId, into) => {
    expect(moveNodeToFrame(nodes, frameId, nodeId, into)).toBe(nodes);
  });

  it.each([
    ['out of G into F', 'G', 't', false, 'F'],
    ['u into F', 'F', 'u', true, 'F'],
    ['G out to the top level', 'F', 'G', false, undefined],
  ])('moves %s keeping its canvas position', (_name, frameId, nodeId, into, parent) => {
    const result = moveNodeToFrame(nodes, frameId, nodeId, into);
    expect(nodeOf(result, nodeId).parentId).toBe(parent);
    expect(canvasAt(result, nodeId)).toEqual(canvasAt(nodes, nodeId));
  });
});

describe('toggleCollapsed', () => {
  const nodes = [
    frame('F', { x: 0, y: 0 }, { width: 272, height: 158 }),
    frame('G', { x: 24, y: 46 }, { parentId: 'F', selected: true, width: 272, height: 158 }),
    task('t', { x: 24, y: 46 }, {}, { parentId: 'G', selected: true }),
    task('c', { x: 500, y: 0 }, { collapsed: true }),
    dot('d'),
  ];
  const g = graph(nodes);

  it.each([
    ['an unknown id', 'X', undefined],
    ['a dot', 'd', undefined],
    ['a node already in the asked state', 'c', true],
  ])('returns the same graph for %s', (_name, id, collapsed) => {
    expect(toggleCollapsed(g, id, collapsed)).toBe(g);
  });

  it('collapsing a frame deselects what it hides and refits its parent', () => {
    const result = toggleCollapsed(g, 'F');
    expect(frameOf(result.nodes, 'F').data.collapsed).toBe(true);
    expect(selectedIds(result.nodes)).toEqual([]);

    const inner = toggleCollapsed(g, 'G');
    expect(selectedIds(inner.nodes)).toEqual(['G']);
    expect(frameOf(inner.nodes, 'F')).toMatchObject({ width: 320, height: 116 });
  });

  it('toggles a task node and refits around its collapsed height', () => {
    const result = toggleCollapsed(g, 't');
    expect(taskOf(result.nodes, 't').data.collapsed).toBe(true);
    expect(frameOf(result.nodes, 'G').height).toBe(116);
    expect(toggleCollapsed(result, 't').nodes.map((node) => node.data.collapsed)).toEqual([false, false, false, true, false]);
  });
});
