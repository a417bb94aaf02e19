import { describe, expect, it } from 'vitest';
import { packed, task, taskOf } from '../../editing/graphs.testing';
import { NESTING_LIMIT_MESSAGE } from '../../editing/nestingLimit';
import { nestedProject } from '../../model/fixtures.testing';
import { MAX_GRAPH_DEPTH, type GraphNode, type ProjectDocument } from '../../model/records';
import { editor, planCases, succeed } from '../plans.testing';

const base = (): Partial<ProjectDocument> => ({
  nodes: [task('a', { x: 100, y: 40 }), task('b', { x: 400, y: 40 }), packed('p', [], [])],
  canvases: [{ id: 'c1', title: 'Other', graph: { nodes: [], edges: [], viewport: { x: 100, y: 50, zoom: 2 } } }],
});
const start = () => editor(base());
const pasteTopIntoItself = [
  { op: 'selection.set', nodes: ['packed-1'] },
  { op: 'clipboard.copy' },
  { op: 'canvas.open', path: ['packed-1'] },
  { op: 'clipboard.paste' },
];
const selectedPositions = (nodes: readonly GraphNode[]) => nodes.filter((node) => node.selected).map((node) => node.position);

describe('clipboard operations', () => {
  planCases([
    {
      name: 'three pastes onto the source canvas land 28, 56 and 84 off the copy',
      start,
      actions: [
        { op: 'selection.set', nodes: ['a'] },
        { op: 'clipboard.copy' },
        { op: 'clipboard.paste' },
        { op: 'clipboard.paste' },
        { op: 'clipboard.paste' },
      ],
      check: (done) => {
        const copies = done.state.project.nodes.filter((node) => !['a', 'b', 'p'].includes(node.id));
        expect(copies.map((node) => node.position)).toEqual([
          { x: 128, y: 68 },
          { x: 156, y: 96 },
          { x: 184, y: 124 },
        ]);
        expect(done.values[1]).toEqual(['a']);
        expect(done.state.history.undo).toHaveLength(1);
      },
    },
    {
      name: 'pasting on another canvas first centres in the view, then steps by 28',
      start,
      actions: [
        { op: 'selection.set', nodes: ['a'] },
        { op: 'clipboard.copy' },
        { op: 'canvas.open', canvasId: 'c1' },
        { op: 'clipboard.paste' },
        { op: 'clipboard.paste' },
      ],
      check: (done) => {
        const other = done.state.project.canvases[0].graph.nodes;
        // View 1000 by 700 at (100, 50) zoom 2: centre (200, 150) minus half the node (112, 44).
        expect(other.map((node) => node.position)).toEqual([
          { x: 88, y: 106 },
          { x: 116, y: 134 },
        ]);
      },
    },
    {
      name: 'paste at a point puts the top-left of the fragment there',
      start,
      actions: [{ op: 'selection.set', nodes: ['a', 'b'] }, { op: 'clipboard.copy' }, { op: 'clipboard.paste', at: { x: 0, y: 500 } }],
      check: (done, ids) => {
        expect(ids).toHaveLength(2);
        expect(selectedPositions(done.state.project.nodes)).toEqual([{ x: 0, y: 500 }, { x: 300, y: 500 }]);
      },
    },
    {
      name: 'a cut pasted on another canvas moves the nodes; the next paste inserts copies',
      start,
      actions: [
        { op: 'selection.set', nodes: ['a'] },
        { op: 'clipboard.cut' },
        { op: 'canvas.open', canvasId: 'c1' },
        { op: 'clipboard.paste' },
        { op: 'clipboard.paste' },
        { op: 'project.status' },
      ],
      check: (done, status) => {
        expect(done.state.project.nodes.map((node) => node.id)).toEqual(['b', 'p']);
        expect(done.state.project.canvases[0].graph.nodes).toHaveLength(2);
        expect(status).toMatchObject({ clipboard: { mode: 'copy' } });
      },
    },
    {
      name: 'a cut pasted on its own canvas moves the cut nodes themselves',
      start,
      actions: [{ op: 'selection.set', nodes: ['a'] }, { op: 'clipboard.cut' }, { op: 'clipboard.paste' }],
      check: (done, ids) => {
        expect(ids).toEqual(['a']);
        expect(taskOf(done.state.project.nodes, 'a').position).toEqual({ x: 128, y: 68 });
      },
    },
    {
      name: 'clipboard.cancel empties a cut but keeps a copy',
      start,
      actions: [{ op: 'selection.set', nodes: ['a'] }, { op: 'clipboard.cut' }, { op: 'clipboard.cancel' }, { op: 'project.status' }],
      check: ({ state }, status) => {
        expect(status).toMatchObject({ clipboard: null });
        expect(state.clipboard).toBeNull();
      },
    },
    { name: 'clipboard.copy with nothing selected', start, actions: [{ op: 'clipboard.copy' }], error: { code: 'EMPTY_SELECTION', message: '没有选中可复制的对象。' } },
    { name: 'clipboard.paste without contents', start, actions: [{ op: 'clipboard.paste' }], error: { code: 'EMPTY_CLIPBOARD', message: '剪贴板为空。' } },
    {
      name: 'pasting a cut packed node into its own inside',
      start,
      actions: [{ op: 'selection.set', nodes: ['p'] }, { op: 'clipboard.cut' }, { op: 'canvas.open', path: ['p'] }, { op: 'clipboard.paste' }],
      error: { code: 'CONFLICT', message: '不能将节点剪切到它自己的内部画布。' },
    },
    {
      name: 'pasting a packed node into its own inside past the nesting limit',
      start: () => editor(nestedProject(MAX_GRAPH_DEPTH)),
      actions: pasteTopIntoItself,
      error: { code: 'INVALID_PROJECT', message: NESTING_LIMIT_MESSAGE },
    },
    {
      name: 'pasting a packed node into its own inside up to the nesting limit',
      start: () => editor(nestedProject(MAX_GRAPH_DEPTH - 1)),
      actions: pasteTopIntoItself,
      check: (done) => expect(done.state.history.undo).toHaveLength(1),
    },
  ]);

  it('keeps the clipboard in the returned state, not in the given one', () => {
    const state = start();
    const done = succeed(state, [{ op: 'selection.set', nodes: ['a'] }, { op: 'clipboard.copy' }]);
    expect(done.state.clipboard).toMatchObject({ pasteCount: 0, source: { path: [] } });
    expect(state.clipboard).toBeUndefined();
    expect(done.reply.changed).toBe(false);
  });
});
