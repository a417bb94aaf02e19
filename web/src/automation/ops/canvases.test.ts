import { describe, expect } from 'vitest';
import { packed, port, task } from '../../editing/graphs.testing';
import type { ProjectDocument } from '../../model/records';
import { editor, planCases } from '../plans.testing';

const NESTED = { path: ['p'] };
const base = (): Partial<ProjectDocument> => ({
  title: 'Main',
  nodes: [packed('p', [port('i')], [port('o')], [task('inner')])],
  canvases: [{ id: 'c1', title: 'Second', graph: { nodes: [task('x')], edges: [] } }],
});
const start = () => editor(base());
/** The packed node's inside is the active tab. */
const insideOpen = () => editor(base(), { location: NESTED, subgraphTabs: [NESTED] });

describe('canvas operations', () => {
  planCases([
    {
      name: 'canvas.list: main, canvases, then opened insides, with closed marks',
      start: () => editor(base(), { subgraphTabs: [NESTED], closedTabs: new Set(['c1']) }),
      actions: [{ op: 'canvas.list' }],
      check: (_done, tabs) =>
        expect(tabs).toEqual([
          { location: { path: [] }, title: 'Main', closed: false },
          { location: { canvasId: 'c1', path: [] }, title: 'Second', closed: true },
          { location: NESTED, title: 'p', closed: false },
        ]),
    },
    { name: 'canvas.list without a project is empty', start: () => editor(base(), { hasProject: false }), actions: [{ op: 'canvas.list' }], check: (_d, tabs) => expect(tabs).toEqual([]) },
    {
      name: 'canvas.open of an inside opens its tab, reopens a closed one and closes the side panel',
      start: () => editor(base(), { closedTabs: new Set(['/p']), view: { ...editor().view, panel: 'library' } }),
      actions: [{ op: 'canvas.open', path: ['p'] }],
      check: ({ state }, location) => {
        expect(location).toEqual(NESTED);
        expect(state.subgraphTabs).toEqual([NESTED]);
        expect([...state.closedTabs]).toEqual([]);
        expect(state.view.panel).toBeNull();
      },
    },
    { name: 'canvas.open of a node without an inside', start, actions: [{ op: 'canvas.open', path: ['nothing'] }], error: { code: 'NOT_FOUND', message: '找不到画布或打包节点的内部画布。' } },
    {
      name: 'closing the active inside activates its parent',
      start: insideOpen,
      actions: [{ op: 'canvas.close' }],
      check: ({ state }, value) => {
        expect(value).toEqual({ location: { path: [] } });
        expect(state.closedTabs.has('/p')).toBe(true);
      },
    },
    {
      name: 'closing the last open tab leaves no canvas, ends full screen, and graph operations then fail',
      start: () => editor(base(), { closedTabs: new Set(['c1']), view: { ...editor().view, focus: true } }),
      actions: [{ op: 'canvas.close' }, { op: 'view.set', tool: 'hand' }, { op: 'node.create' }],
      error: { code: 'NO_CANVAS', message: '没有当前画布。请先执行 canvas.open。' },
    },
    {
      name: 'closing the last open tab: location null, focus off',
      start: () => editor(base(), { closedTabs: new Set(['c1']), view: { ...editor().view, focus: true } }),
      actions: [{ op: 'canvas.close' }],
      check: ({ state }) => expect(state).toMatchObject({ location: null, view: { focus: false } }),
    },
    {
      name: 'closing another tab keeps the active one',
      start,
      actions: [{ op: 'canvas.close', canvasId: 'c1' }],
      check: ({ state }) => expect(state.location).toEqual({ path: [] }),
    },
    { name: 'closing a tab that is not open', start, actions: [{ op: 'canvas.close', path: ['p'] }], error: { code: 'NOT_FOUND', message: '标签没有打开。' } },
    {
      name: 'canvas.create adds a canvas, switches to it and is undoable',
      start,
      actions: [{ op: 'canvas.create', id: 'c2', title: ' Third ' }],
      check: ({ state }, location) => {
        expect(location).toEqual({ canvasId: 'c2', path: [] });
        expect(state.project.canvases.map((canvas) => canvas.title)).toEqual(['Second', 'Third']);
        expect(state.history.undo).toHaveLength(1);
      },
    },
    { name: 'canvas.create with a taken id', start, actions: [{ op: 'canvas.create', id: 'c1' }], error: { code: 'CONFLICT', message: '画布 ID 已存在 c1' } },
    {
      name: 'canvas.rename of the main canvas sets the project title',
      start,
      actions: [{ op: 'canvas.rename', title: 'Overview' }],
      check: ({ state }, value) => {
        expect(state.project.title).toBe('Overview');
        expect(value).toEqual({ path: [], title: 'Overview' });
      },
    },
    {
      name: 'canvas.rename to the current title records no step; id names the canvas',
      start,
      actions: [{ op: 'canvas.rename', id: 'c1', title: 'Second' }],
      check: ({ state, reply }) => {
        expect(reply.changed).toBe(false);
        expect(state.history.undo).toEqual([]);
      },
    },
    { name: 'canvas.rename of a missing canvas', start, actions: [{ op: 'canvas.rename', canvasId: 'nope', title: 'X' }], error: { code: 'NOT_FOUND', message: '找不到要重命名的画布。' } },
    {
      name: 'deleting the main canvas empties it, closes its tab and keeps the other canvases',
      start,
      actions: [{ op: 'canvas.delete' }],
      check: ({ state }, value) => {
        expect(state.project.nodes).toEqual([]);
        expect(state.project.canvases).toHaveLength(1);
        expect(state.closedTabs.has('')).toBe(true);
        expect(value).toEqual({ location: { canvasId: 'c1', path: [] } });
      },
    },
    {
      name: 'deleting an open inside deletes its packed node and drops its tab',
      start: insideOpen,
      actions: [{ op: 'canvas.delete' }],
      check: ({ state }, value) => {
        expect(state.project.nodes).toEqual([]);
        expect(state.subgraphTabs).toEqual([]);
        expect(value).toEqual({ location: { path: [] } });
      },
    },
    { name: 'deleting a missing canvas', start, actions: [{ op: 'canvas.delete', canvasId: 'nope' }], error: { code: 'NOT_FOUND', message: '找不到要删除的画布。' } },
    {
      name: 'an active location whose graph is gone fails graph operations',
      start: () => editor(base(), { location: { canvasId: 'gone', path: [] } }),
      actions: [{ op: 'graph.inspect' }],
      error: { code: 'NO_CANVAS', message: '当前画布不存在。' },
    },
  ]);
});
