import { describe, expect } from 'vitest';
import { frame, port, task, taskOf, wire } from '../../editing/graphs.testing';
import { MAX_GRAPH_DEPTH, type FrameNode, type ProjectDocument } from '../../model/records';
import { nestedPath, nestedProject } from '../../model/fixtures.testing';
import { NESTING_LIMIT_MESSAGE } from '../../editing/nestingLimit';
import { editor, planCases } from '../plans.testing';

const base = (): Partial<ProjectDocument> => ({
  nodes: [
    frame('f', { x: 100, y: 100 }, { width: 272, height: 146 }),
    frame('g', { x: 600, y: 100 }),
    task('a', { x: 0, y: 0 }, { outputs: [port('o')] }),
    task('b', { x: 300, y: 0 }, { inputs: [port('i')], outputs: [port('o')] }),
    task('m', { x: 24, y: 46 }, {}, { parentId: 'f' }),
    task('c', { x: 600, y: 400 }, { inputs: [port('i')] }),
  ],
  edges: [wire('ab', 'a', 'o', 'b', 'i'), wire('bc', 'b', 'o', 'c', 'i')],
});
const start = () => editor(base());

describe('group operations', () => {
  planCases([
    {
      name: 'group.create wraps the members, selected, titled as given',
      start,
      actions: [{ op: 'group.create', id: 'n', members: ['a', 'b'], title: 'Pair', color: '#abcdef' }],
      check: (done, created) => {
        expect(created).toMatchObject({ id: 'n', selected: true, data: { title: 'Pair', color: '#abcdef', opacity: 1 } });
        expect(taskOf(done.state.project.nodes, 'a').parentId).toBe('n');
        expect(done.state.history.undo).toHaveLength(1);
      },
    },
    {
      name: 'group.create with no members makes an empty frame at the point',
      start,
      actions: [{ op: 'group.create', members: [], at: { x: 40, y: 50 } }],
      check: (_done, created) => expect(created).toMatchObject({ position: { x: 40, y: 50 }, data: { title: '新分组' } }),
    },
    {
      name: 'group.create without members takes the selection',
      start,
      actions: [{ op: 'selection.set', nodes: ['c'] }, { op: 'group.create', id: 'n' }],
      check: (done) => expect(taskOf(done.state.project.nodes, 'c').parentId).toBe('n'),
    },
    { name: 'group.create with a taken id', start, actions: [{ op: 'group.create', id: 'a' }], error: { code: 'CONFLICT', message: '对象 ID 已存在 a' } },
    { name: 'group.create with a missing member', start, actions: [{ op: 'group.create', members: ['zz'] }], error: { code: 'NOT_FOUND', message: '找不到对象 zz' } },
    {
      name: 'group.update sets the look',
      start,
      actions: [{ op: 'group.update', id: 'f', opacity: 0.4 }],
      check: (_done, updated) => expect(updated).toMatchObject({ data: { opacity: 0.4, title: 'f' } }),
    },
    { name: 'group.update of a task node', start, actions: [{ op: 'group.update', id: 'a', title: 'x' }], error: { code: 'CONFLICT', message: '对象不是分组 a' } },
    {
      name: 'group.resize keeps the room its members need and marks the size manual',
      start: () => editor({ ...base(), nodes: base().nodes!.map((node) => (node.id === 'm' ? { ...node, position: { x: 24, y: 200 } } : node)) }),
      actions: [{ op: 'group.resize', id: 'f', width: 200, height: 76 }],
      check: (_done, resized) => {
        const result = resized as FrameNode;
        expect(result.data.manualSize).toBe(true);
        expect(result.width).toBe(272);
        expect(result.height).toBe(200 + 88 + 24);
      },
    },
    { name: 'group.resize below the minimum', start, actions: [{ op: 'group.resize', id: 'f', width: 199, height: 100 }], error: { code: 'INVALID_PARAMETERS' } },
    {
      name: 'group.resize of a collapsed frame',
      start: () => editor({ nodes: [frame('f', { x: 0, y: 0 }, {}, { collapsed: true })] }),
      actions: [{ op: 'group.resize', id: 'f', width: 300, height: 300 }],
      error: { code: 'CONFLICT', message: '请先展开分组。' },
    },
    {
      name: 'group.member into a frame keeps the canvas position',
      start,
      actions: [{ op: 'group.member', id: 'c', groupId: 'g' }, { op: 'graph.inspect', nodeId: 'c' }],
      check: (done, inspected) => {
        expect(taskOf(done.state.project.nodes, 'c').parentId).toBe('g');
        expect((inspected as { nodes: { worldPosition: unknown }[] }).nodes[0].worldPosition).toEqual({ x: 600, y: 400 });
      },
    },
    {
      name: 'group.member with null takes a member out of its frame',
      start,
      actions: [{ op: 'group.member', id: 'm', groupId: null }],
      check: (_done, node) => expect(node).not.toHaveProperty('parentId'),
    },
    {
      name: 'group.member to its own parent, or null at the top, changes nothing',
      start,
      actions: [{ op: 'group.member', id: 'm', groupId: 'f' }, { op: 'group.member', id: 'a', groupId: null }],
      check: ({ reply }) => expect(reply.changed).toBe(false),
    },
    { name: 'group.member of a frame into itself', start, actions: [{ op: 'group.member', id: 'f', groupId: 'f' }], error: { code: 'CONFLICT', message: '分组不能包含自身，也不能循环嵌套。' } },
    { name: 'group.member into a task node', start, actions: [{ op: 'group.member', id: 'a', groupId: 'b' }], error: { code: 'CONFLICT', message: '对象不是分组 b' } },
    {
      name: 'group.dissolve keeps the members where they are',
      start,
      actions: [{ op: 'group.dissolve', id: 'f' }],
      check: (done) => {
        expect(done.state.project.nodes.some((node) => node.id === 'f')).toBe(false);
        expect(taskOf(done.state.project.nodes, 'm').position).toEqual({ x: 124, y: 146 });
      },
    },
    {
      name: 'group.pack packs the members and cuts the crossing wires at its boundary',
      start,
      actions: [{ op: 'group.pack', id: 'p', members: ['a', 'b'] }],
      check: (done, packedNode) => {
        expect(packedNode).toMatchObject({ id: 'p', inputs: [], outputs: [{ name: 'o' }] });
        expect(done.state.project.edges).toMatchObject([{ source: 'p', target: 'c' }]);
      },
    },
    { name: 'group.pack of one node', start, actions: [{ op: 'group.pack', members: ['a'] }], error: { code: 'CONFLICT', message: '打包需要至少两个节点。' } },
    { name: 'group.pack with a taken id', start, actions: [{ op: 'group.pack', id: 'c', members: ['a', 'b'] }], error: { code: 'CONFLICT', message: '对象 ID 已存在 c' } },
    {
      name: 'group.pack at the deepest level is refused, not reported as done',
      start: () => editor(nestedProject(MAX_GRAPH_DEPTH), { location: { path: nestedPath(MAX_GRAPH_DEPTH) } }),
      actions: [{ op: 'node.create', id: 'x1' }, { op: 'node.create', id: 'x2' }, { op: 'group.pack', members: ['x1', 'x2'] }],
      error: { code: 'INVALID_PROJECT', message: NESTING_LIMIT_MESSAGE },
    },
    {
      name: 'group.pack one level above the deepest packs',
      start: () => editor(nestedProject(MAX_GRAPH_DEPTH - 1), { location: { path: nestedPath(MAX_GRAPH_DEPTH - 1) } }),
      actions: [{ op: 'node.create', id: 'x1' }, { op: 'node.create', id: 'x2' }, { op: 'group.pack', id: 'k', members: ['x1', 'x2'] }],
      check: (_done, packedNode) => expect(packedNode).toMatchObject({ id: 'k' }),
    },
  ]);
});
