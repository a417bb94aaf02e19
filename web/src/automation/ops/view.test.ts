import { describe, expect } from 'vitest';
import { task } from '../../editing/graphs.testing';
import { editor, planCases } from '../plans.testing';

const start = () => editor({ nodes: [task('a', { x: 0, y: 0 }), task('b', { x: 400, y: 200 })], viewport: { x: 10, y: 20, zoom: 0.5 } });
const empty = () => editor({ viewport: { x: 10, y: 20, zoom: 2 } });

describe('view operations', () => {
  planCases([
    {
      name: 'view.set merges the given settings; an inspector panel shows the inspector',
      start: () => editor({}, { view: { ...editor().view, inspectorVisible: false } }),
      actions: [{ op: 'view.set', tool: 'hand', panel: 'inspector', wireArrow: 'both', focus: true }],
      check: ({ state, reply }, view) => {
        expect(view).toMatchObject({ tool: 'hand', panel: 'inspector', inspectorVisible: true, wireArrow: 'both', focus: true, help: false });
        expect(state.view).toEqual(view);
        expect(reply.changed).toBe(false);
      },
    },
    {
      name: 'view.set with an explicit inspectorVisible keeps it',
      start,
      actions: [{ op: 'view.set', panel: 'inspector', inspectorVisible: false }],
      check: (_done, view) => expect(view).toMatchObject({ panel: 'inspector', inspectorVisible: false }),
    },
    { name: 'view.set with an unknown tool', start, actions: [{ op: 'view.set', tool: 'lasso' }], error: { code: 'INVALID_PARAMETERS' } },
    {
      name: 'view.viewport stores the viewport as a change without an undo step',
      start,
      actions: [{ op: 'view.viewport', x: 1, y: 2, zoom: 3 }],
      check: ({ state, reply }, value) => {
        expect(value).toEqual({ x: 1, y: 2, zoom: 3 });
        expect(state.project.viewport).toEqual(value);
        expect(reply.changed).toBe(true);
        expect(state.history.undo).toEqual([]);
      },
    },
    { name: 'view.viewport beyond the zoom range', start, actions: [{ op: 'view.viewport', x: 0, y: 0, zoom: 3.5 }], error: { code: 'INVALID_PARAMETERS' } },
    {
      name: 'view.pan moves by screen pixels, from the default viewport when there is none',
      start: () => editor({}),
      actions: [{ op: 'view.pan', x: 30, y: -5 }],
      check: (_done, value) => expect(value).toEqual({ x: 30, y: -5, zoom: 1 }),
    },
    {
      name: 'view.zoom keeps the canvas point under the view centre',
      start,
      actions: [{ op: 'view.zoom', zoom: 1, width: 200, height: 100 }],
      // centre (100, 50): canvas point (180, 60) stays under it.
      check: (_done, value) => expect(value).toEqual({ x: -80, y: -10, zoom: 1 }),
    },
    {
      name: 'view.zoom to the current zoom still counts as a change',
      start,
      actions: [{ op: 'view.zoom', zoom: 0.5 }],
      check: ({ reply }, value) => {
        expect(value).toEqual({ x: 10, y: 20, zoom: 0.5 });
        expect(reply.changed).toBe(true);
      },
    },
    {
      name: 'view.fit of an empty canvas resets the viewport',
      start: empty,
      actions: [{ op: 'view.fit' }],
      check: (_done, value) => expect(value).toEqual({ x: 0, y: 0, zoom: 1 }),
    },
    {
      name: 'view.fit of the selection with nothing selected changes nothing',
      start,
      actions: [{ op: 'view.fit', selection: true }],
      check: ({ reply }, value) => {
        expect(value).toEqual({ x: 10, y: 20, zoom: 0.5 });
        expect(reply.changed).toBe(false);
      },
    },
    {
      name: 'view.fit centres the nodes in the given size',
      start,
      actions: [{ op: 'view.fit', width: 1000, height: 700 }],
      check: (_done, value) => {
        const viewport = value as { x: number; y: number; zoom: number };
        // Bounds 624 by 288 centred at (312, 144).
        expect(viewport.x + 312 * viewport.zoom).toBeCloseTo(500);
        expect(viewport.y + 144 * viewport.zoom).toBeCloseTo(350);
      },
    },
  ]);
});
