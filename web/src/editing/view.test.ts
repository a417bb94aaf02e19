import { describe, expect, it } from 'vitest';
import type { Graph } from '../model/records';
import { boundsOfBoxes, canvasPositions, fitView } from './view';
import { frame, graph, task, wire } from './graphs.testing';

const size = { width: 1000, height: 700 };

/** The viewport centring a box of the given bounds at the given zoom. */
const centred = (x: number, y: number, width: number, height: number, zoom: number) => ({
  x: 500 - (x + width / 2) * zoom,
  y: 350 - (y + height / 2) * zoom,
  zoom,
});

describe('fitView', () => {
  it('centres a single node at the largest zoom', () => {
    const view = fitView(graph([task('t')]), size)!;
    expect(view.zoom).toBe(1.04);
    expect(view.x).toBeCloseTo(383.52);
    expect(view.y).toBeCloseTo(304.24);
  });

  it('never zooms out below the minimum', () => {
    expect(fitView(graph([task('a'), task('b', { x: 100000, y: 0 })]), size)!.zoom).toBe(0.12);
  });

  it('measures a collapsed frame at its collapsed size, not its stored one', () => {
    const collapsed = frame('f', { x: 0, y: 0 }, { width: 2000, height: 2000 }, { collapsed: true });
    const hidden = task('t', { x: 1500, y: 1500 }, {}, { parentId: 'f' });
    const view = fitView(graph([collapsed, hidden]), size)!;
    expect(view).toEqual(centred(0, 0, 272, 46, Math.min(1000 / (1.32 * 272), 1.04)));
  });

  it('fits the selected nodes and the ends of selected wires', () => {
    const g: Graph = graph(
      [task('a', { x: 0, y: 0 }, {}, { selected: true }), task('b', { x: 5000, y: 0 }), task('c', { x: 0, y: 300 }), task('d', { x: 0, y: 600 })],
      [{ ...wire('w', 'c', 'o', 'd', 'i'), selected: true }],
    );
    const view = fitView(g, size, true)!;
    const zoom = Math.min(1000 / (1.32 * 224), 700 / (1.32 * 688), 1.04);
    expect(view).toEqual(centred(0, 0, 224, 688, zoom));
  });

  it('fits the collapsed frame that hides a selected node', () => {
    const g = graph([
      frame('outer', { x: 100, y: 100 }, {}, { collapsed: true }),
      frame('inner', { x: 50, y: 50 }, { parentId: 'outer' }, { collapsed: true }),
      task('t', { x: 30, y: 30 }, {}, { parentId: 'inner', selected: true }),
      task('far', { x: 3000, y: 3000 }),
    ]);
    expect(fitView(g, size, true)).toEqual(centred(100, 100, 272, 46, Math.min(1000 / (1.32 * 272), 1.04)));
  });

  it.each([
    ['a zero width', graph([task('t')]), { width: 0, height: 700 }, false],
    ['a missing height', graph([task('t')]), { width: 1000 }, false],
    ['an empty graph', graph([]), size, false],
    ['a selection of nothing', graph([task('t')]), size, true],
  ])('yields nothing for %s', (_, g, viewSize, selection) => {
    expect(fitView(g, viewSize, selection)).toBeUndefined();
  });
});

describe('geometry helpers', () => {
  it('adds parent positions in one pass, also for a list out of order', () => {
    const nodes = [task('t', { x: 1, y: 2 }, {}, { parentId: 'inner' }), frame('outer', { x: 100, y: 100 }), frame('inner', { x: 10, y: 20 }, { parentId: 'outer' })];
    expect(canvasPositions(nodes).get('t')).toEqual({ x: 111, y: 122 });
  });

  it('bounds boxes, and nothing without boxes', () => {
    expect(boundsOfBoxes([{ x: 0, y: 5, width: 10, height: 10 }, { x: -5, y: 0, width: 1, height: 1 }])).toEqual({ x: -5, y: 0, width: 15, height: 15 });
    expect(boundsOfBoxes([])).toBeUndefined();
  });
});
