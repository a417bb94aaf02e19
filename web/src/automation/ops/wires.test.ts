import { describe, expect } from 'vitest';
import { dot, port, task, wire } from '../../editing/graphs.testing';
import type { ProjectDocument } from '../../model/records';
import { editor, planCases } from '../plans.testing';

const base = (): Partial<ProjectDocument> => ({
  nodes: [
    task('a', { x: 0, y: 0 }, { outputs: [port('o', 'Out', 'int')] }),
    task('b', { x: 300, y: 0 }, { inputs: [port('i', 'In', 'float'), port('j', 'J', 'int')] }),
    dot('d', { x: 150, y: 100 }, 'int'),
  ],
  edges: [wire('w', 'a', 'o', 'b', 'j')],
});
const start = () => editor(base());

describe('wire and selection operations', () => {
  planCases([
    {
      name: 'edge.connect takes the view arrow by default and allows differing types',
      start: () => editor(base(), { view: { ...editor().view, wireArrow: 'both' } }),
      actions: [{ op: 'edge.connect', id: 'n', source: 'a', sourceHandle: 'o', target: 'b', targetHandle: 'i' }],
      check: (_done, made) => expect(made).toEqual({ id: 'n', source: 'a', target: 'b', sourceHandle: 'o', targetHandle: 'i', arrow: 'both' }),
    },
    {
      name: 'edge.connect replaces the wire the input held',
      start: () => editor({ ...base(), nodes: [...base().nodes!, task('z', { x: 0, y: 300 }, { outputs: [port('zo', 'Z', 'int')] })] }),
      actions: [{ op: 'edge.connect', id: 'n', source: 'z', sourceHandle: 'zo', target: 'b', targetHandle: 'j', arrow: 'none' }],
      check: (done) => expect(done.state.project.edges.map((item) => item.id)).toEqual(['n']),
    },
    { name: 'edge.connect repeating a wire', start, actions: [{ op: 'edge.connect', source: 'a', sourceHandle: 'o', target: 'b', targetHandle: 'j' }], error: { code: 'CONFLICT', message: '连接端点无效，连线重复或 ID 已存在。' } },
    { name: 'edge.connect to a missing port', start, actions: [{ op: 'edge.connect', source: 'a', sourceHandle: 'o', target: 'b', targetHandle: 'zz' }], error: { code: 'CONFLICT', message: '连接端点无效，连线重复或 ID 已存在。' } },
    { name: 'edge.connect with a taken id', start, actions: [{ op: 'edge.connect', id: 'w', source: 'a', sourceHandle: 'o', target: 'b', targetHandle: 'i' }], error: { code: 'CONFLICT' } },
    {
      name: 'dot.insert splits the wire at the dot',
      start,
      actions: [{ op: 'dot.insert', id: 'd', edgeId: 'w', nextEdgeId: 'w2' }],
      check: (done, value) => {
        expect(value).toEqual({ id: 'd', edgeId: 'w', nextEdgeId: 'w2' });
        expect(done.state.project.edges).toMatchObject([{ id: 'w', target: 'd' }, { id: 'w2', source: 'd', target: 'b', targetHandle: 'j' }]);
      },
    },
    { name: 'dot.insert with a taken next id', start, actions: [{ op: 'dot.insert', id: 'd', edgeId: 'w', nextEdgeId: 'w' }], error: { code: 'CONFLICT', message: '请选择未连接的 Dot 和一条有效连线，并使用新的连线 ID。' } },
    { name: 'dot.insert of a node that is no dot', start, actions: [{ op: 'dot.insert', id: 'a', edgeId: 'w' }], error: { code: 'CONFLICT' } },
    {
      name: 'edge.update sets the arrows; unchanged arrows record nothing',
      start,
      actions: [{ op: 'edge.update', ids: ['w'], arrow: 'forward' }],
      check: ({ reply }, value) => {
        expect(value).toEqual({ ids: ['w'], arrow: 'forward' });
        expect(reply.changed).toBe(false);
      },
    },
    { name: 'edge.update of a missing wire', start, actions: [{ op: 'edge.update', ids: ['w', 'x'], arrow: 'none' }], error: { code: 'CONFLICT', message: '找不到连线 x' } },
    {
      name: 'edge.remove answers the ids in the given order',
      start: () => editor({ ...base(), edges: [wire('w', 'a', 'o', 'b', 'j'), wire('v', 'a', 'o', 'b', 'i')] }),
      actions: [{ op: 'edge.remove', ids: ['v', 'w'] }],
      check: (done, value) => {
        expect(value).toEqual(['v', 'w']);
        expect(done.state.project.edges).toEqual([]);
      },
    },
    { name: 'edge.remove of a missing wire', start, actions: [{ op: 'edge.remove', ids: ['x'] }], error: { code: 'NOT_FOUND', message: '找不到连线 x' } },
    {
      name: 'selection.set selects exactly what it names',
      start,
      actions: [{ op: 'selection.set', nodes: ['a'], edges: ['w'] }, { op: 'selection.set', nodes: ['b'] }, { op: 'project.status' }],
      check: (_done, status) => expect(status).toMatchObject({ selection: { nodes: ['b'], edges: [] } }),
    },
    { name: 'selection.set of a missing wire', start, actions: [{ op: 'selection.set', edges: ['x'] }], error: { code: 'NOT_FOUND', message: '找不到连线 x' } },
    { name: 'selection.set of a missing node', start, actions: [{ op: 'selection.set', nodes: ['x'] }], error: { code: 'NOT_FOUND', message: '找不到对象 x' } },
    {
      name: 'selection.delete removes the selection and is recorded even when empty',
      start,
      actions: [{ op: 'selection.delete' }],
      check: ({ state, reply }) => {
        expect(reply.changed).toBe(true);
        expect(state.history.undo).toHaveLength(1);
      },
    },
    {
      name: 'selection.delete removes selected nodes and wires',
      start,
      actions: [{ op: 'selection.set', nodes: ['d'], edges: ['w'] }, { op: 'selection.delete' }],
      check: ({ state }) => {
        expect(state.project.nodes.map((node) => node.id)).toEqual(['a', 'b']);
        expect(state.project.edges).toEqual([]);
      },
    },
  ]);
});
