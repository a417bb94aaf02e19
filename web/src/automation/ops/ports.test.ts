import { describe, expect } from 'vitest';
import { packed, port, task, taskOf, wire } from '../../editing/graphs.testing';
import type { ProjectDocument } from '../../model/records';
import { editor, planCases } from '../plans.testing';

const base = (): Partial<ProjectDocument> => ({
  nodes: [
    task('a', { x: 0, y: 0 }, { inputs: [port('i1', 'One'), port('i2', 'Two')], outputs: [port('o', 'Out')] }),
    task('b', { x: 300, y: 0 }, { inputs: [port('bi', 'In')] }),
    packed('p', [port('x', 'X')], [], [], [], {}),
    task('c', { x: 0, y: 300 }, { kind: 'comment', glyph: 'comment', inputs: [port('comment-in', '', 'string')], outputs: [port('comment-out', '', 'string')] }),
  ],
  edges: [wire('w', 'a', 'o', 'b', 'bi')],
});
const start = () => editor(base());

describe('port operations', () => {
  planCases([
    {
      name: 'port.add appends a port with the next free name',
      start,
      actions: [{ op: 'port.add', nodeId: 'b', direction: 'inputs', id: 'bj', type: 'string' }],
      check: (_done, added) => expect(added).toEqual({ id: 'bj', name: '输入 2', type: 'string' }),
    },
    {
      name: 'port.add on an in=out node adds the partner too',
      start,
      actions: [{ op: 'node.update', id: 'b', inEqualsOut: true }, { op: 'port.add', nodeId: 'b', direction: 'inputs', name: 'More' }],
      check: (done) => expect(taskOf(done.state.project.nodes, 'b').data.outputs.map((item) => item.name)).toEqual(['In', 'More']),
    },
    { name: 'port.add with a taken name', start, actions: [{ op: 'port.add', nodeId: 'a', direction: 'inputs', name: 'Two' }], error: { code: 'CONFLICT', message: '输入端口名称不能重复。' } },
    { name: 'port.add with a taken id', start, actions: [{ op: 'port.add', nodeId: 'a', direction: 'outputs', id: 'i1' }], error: { code: 'CONFLICT', message: '此节点或端口方向不允许添加，或端口 ID 已存在。' } },
    { name: 'port.add on a packed node', start, actions: [{ op: 'port.add', nodeId: 'p', direction: 'inputs' }], error: { code: 'CONFLICT', message: '此节点或端口方向不允许添加，或端口 ID 已存在。' } },
    { name: 'port.add with an unknown type', start, actions: [{ op: 'port.add', nodeId: 'a', direction: 'inputs', type: 'text' }], error: { code: 'INVALID_PARAMETERS' } },
    {
      name: 'port.update renames and retypes, keeping the wire',
      start,
      actions: [{ op: 'port.update', nodeId: 'b', direction: 'inputs', id: 'bi', name: 'Rows', type: 'list' }],
      check: (done, updated) => {
        expect(updated).toEqual({ id: 'bi', name: 'Rows', type: 'list' });
        expect(done.state.project.edges).toHaveLength(1);
      },
    },
    {
      name: 'port.update renaming a packed port renames the inner boundary port',
      start,
      actions: [{ op: 'port.update', nodeId: 'p', direction: 'inputs', id: 'x', name: 'Renamed' }],
      check: (done) => {
        const inlet = taskOf(taskOf(done.state.project.nodes, 'p').data.subgraph!.nodes, 'inlet');
        expect(inlet.data.outputs[0].name).toBe('Renamed');
      },
    },
    { name: 'port.update retyping a packed port', start, actions: [{ op: 'port.update', nodeId: 'p', direction: 'inputs', id: 'x', type: 'float' }], error: { code: 'CONFLICT', message: '打包外部端口的类型请在内部接口节点上修改。' } },
    { name: 'port.update to a name another port has', start, actions: [{ op: 'port.update', nodeId: 'a', direction: 'inputs', id: 'i1', name: 'Two' }], error: { code: 'CONFLICT', message: '输入端口名称不能重复。' } },
    { name: 'port.update of a missing port', start, actions: [{ op: 'port.update', nodeId: 'a', direction: 'outputs', id: 'i1', name: 'X' }], error: { code: 'NOT_FOUND', message: '找不到端口 i1' } },
    { name: 'port.update on a comment', start, actions: [{ op: 'port.update', nodeId: 'c', direction: 'inputs', id: 'comment-in', name: 'X' }], error: { code: 'CONFLICT', message: '打包外部端口的类型请在内部接口节点上修改。' } },
    {
      name: 'port.remove takes the wires on the port with it',
      start,
      actions: [{ op: 'port.remove', nodeId: 'a', direction: 'outputs', id: 'o' }],
      check: (done, removed) => {
        expect(removed).toBe('o');
        expect(done.state.project.edges).toEqual([]);
      },
    },
    { name: 'port.remove on a packed node', start, actions: [{ op: 'port.remove', nodeId: 'p', direction: 'inputs', id: 'x' }], error: { code: 'CONFLICT', message: '打包外部端口请在内部接口节点上删除。' } },
    {
      name: 'port.reorder moves a port',
      start,
      actions: [{ op: 'port.reorder', nodeId: 'a', direction: 'inputs', id: 'i2', index: 0 }],
      check: (done) => expect(taskOf(done.state.project.nodes, 'a').data.inputs.map((item) => item.id)).toEqual(['i2', 'i1']),
    },
    {
      name: 'port.reorder to its own place records no step',
      start,
      actions: [{ op: 'port.reorder', nodeId: 'a', direction: 'inputs', id: 'i1', index: 0 }],
      check: ({ reply }) => expect(reply.changed).toBe(false),
    },
    { name: 'port.reorder past the end', start, actions: [{ op: 'port.reorder', nodeId: 'a', direction: 'inputs', id: 'i1', index: 2 }], error: { code: 'CONFLICT', message: '端口下标超出范围。' } },
  ]);
});
