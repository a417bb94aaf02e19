import { describe, expect, it } from 'vitest';
import type { GraphNode } from '../model/records';
import { dropIntoFrames, moveNodes, moveSelection } from './moving';
import { absolutePosition } from './positions';
import { byId, frame, graph, nodeOf, task } from './graphs.testing';

const canvasAt = (nodes: GraphNode[], id: string) => absolutePosition(nodeOf(nodes, id), byId(nodes));
const manual = { manualSize: true };

describe('moveNodes', () => {
  const nodes = [
    frame('F', { x: 0, y: 0 }, { width: 600, height: 400 }, manual),
    task('a', { x: 50, y: 60 }, {}, { parentId: 'F' }),
    task('b', { x: 1000, y: 1000 }, {}, { selected: true }),
  ];
  const g = graph(nodes);

  it('moves a frame with its members once, even when the members are listed too', () => {
    const result = moveNodes(g, ['F', 'a'], { x: 10, y: -5 });
    expect(nodeOf(result.nodes, 'F').position).toEqual({ x: 10, y: -5 });
    expect(nodeOf(result.nodes, 'a').position).toEqual({ x: 50, y: 60 });
    expect(nodeOf(result.nodes, 'b')).toBe(nodes[2]);
  });

  it('always returns a new graph', () => {
    expect(moveNodes(g, [], { x: 0, y: 0 })).not.toBe(g);
  });

  it('moveSelection moves the selected nodes without changing their frames', () => {
    const result = moveSelection(g, { x: -990, y: -990 });
    expect(nodeOf(result.nodes, 'b')).toMatchObject({ position: { x: 10, y: 10 } });
    expect(nodeOf(result.nodes, 'b').parentId).toBeUndefined();
  });

  it('with reparent drops the moved nodes into the frame they land in', () => {
    const result = moveNodes(g, ['b'], { x: -900, y: -900 }, true);
    expect(nodeOf(result.nodes, 'b')).toMatchObject({ parentId: 'F', position: { x: 100, y: 100 } });
  });
});

describe('dropIntoFrames', () => {
  // Own holds t; Other is smaller and overlaps Own where t lies; Inner sits in Own.
  const own = frame('Own', { x: 0, y: 0 }, { width: 600, height: 400 }, manual);
  const other = frame('Other', { x: 300, y: 50 }, { width: 400, height: 200 }, manual);

  it.each<[string, GraphNode[], string, string | undefined]>([
    [
      'the smallest frame that holds the node',
      [
        frame('Big', { x: 0, y: 0 }, { width: 1000, height: 1000 }, manual),
        frame('Small', { x: 100, y: 100 }, { width: 400, height: 300 }, manual),
        task('t', { x: 150, y: 200 }),
      ],
      't',
      'Small',
    ],
    ['its own frame over a smaller unrelated one', [own, other, task('t', { x: 320, y: 100 }, {}, { parentId: 'Own' })], 't', 'Own'],
    [
      'a frame nested in its own frame',
      [
        own,
        other,
        frame('Inner', { x: 280, y: 40 }, { parentId: 'Own', width: 300, height: 300 }, manual),
        task('t', { x: 320, y: 100 }, {}, { parentId: 'Own' }),
      ],
      't',
      'Inner',
    ],
    [
      'no collapsed frame',
      [frame('C', { x: 0, y: 0 }, { width: 600, height: 400 }, { collapsed: true }), task('t', { x: 50, y: 60 })],
      't',
      undefined,
    ],
    ['the top level when it lands on nothing', [own, task('t', { x: 700, y: 60 }, {}, { parentId: 'Own' })], 't', undefined],
    [
      'a frame by its drag preview',
      [frame('P', { x: 0, y: 0 }, { width: 100, height: 100, preview: { x: 0, y: 0, width: 400, height: 300 } }), task('t', { x: 50, y: 60 })],
      't',
      'P',
    ],
    [
      'edges inclusive',
      [frame('E', { x: 0, y: 0 }, { width: 224, height: 88 }, manual), task('t', { x: 0, y: 0 })],
      't',
      'E',
    ],
    [
      'a moved frame never into its own member frame',
      [
        frame('M', { x: 0, y: 0 }, { width: 700, height: 700 }, manual),
        frame('N', { x: 24, y: 46 }, { parentId: 'M', width: 600, height: 600 }, manual),
      ],
      'M',
      undefined,
    ],
  ])('puts a node into %s', (_name, nodes, id, parent) => {
    const result = dropIntoFrames(nodes, [id]);
    expect(nodeOf(result, id).parentId).toBe(parent);
    expect(canvasAt(result, id)).toEqual(canvasAt(nodes, id));
  });

  it('leaves members of a moved frame in it', () => {
    const nodes = [own, task('t', { x: 30, y: 60 }, {}, { parentId: 'Own' }), other];
    const result = dropIntoFrames(nodes, ['Own', 't']);
    expect(nodeOf(result, 't').parentId).toBe('Own');
  });
});
