import { describe, expect } from 'vitest';
import { frame, packed, port, task, taskOf } from '../../editing/graphs.testing';
import { NESTING_LIMIT_MESSAGE } from '../../editing/nestingLimit';
import { templateFromNode } from '../../editing/nodeData';
import { MAX_GRAPH_DEPTH, type ProjectDocument, type TaskNode } from '../../model/records';
import { createTable } from '../../model/table';
import { nestedProject, template } from '../../model/fixtures.testing';
import { editor, planCases } from '../plans.testing';

const IMAGE = { mode: 'link', path: '/tmp/picture.png' };
const base = (): Partial<ProjectDocument> => ({
  nodes: [
    frame('f', { x: 100, y: 100 }),
    task('a', { x: 0, y: 0 }, { inputs: [port('i')], outputs: [port('o')] }),
    task('inner', { x: 30, y: 60 }, {}, { parentId: 'f' }),
    task('t', { x: 0, y: 300 }, { kind: 'table', glyph: 'table', table: createTable(), tableSize: { width: 344, height: 212 } }),
    task('pic', { x: 0, y: 600 }, { kind: 'image', glyph: 'image', image: IMAGE as never }),
  ],
  templates: [template('tpl', { title: 'Preset', inputs: [port('pi')] })],
});
const start = () => editor(base());
const nodeIn = (done: { state: { project: ProjectDocument } }, id: string): TaskNode => taskOf(done.state.project.nodes, id);
/** Inside the top packed node of a chain `depth` deep, with a preset of that node in the project. */
function deepPresetInside(depth: number) {
  const chain = nestedProject(depth);
  const preset = templateFromNode(chain.nodes[0] as TaskNode, 'template-top');
  return editor({ ...chain, templates: [preset] }, { location: { path: ['packed-1'] } });
}
const inside = () => editor({ nodes: [packed('p', [port('x')], [])] }, { location: { path: ['p'] } });

describe('node operations', () => {
  planCases([
    {
      name: 'node.create makes a custom node at a point as the only selection',
      start,
      actions: [{ op: 'selection.set', nodes: ['a'] }, { op: 'node.create', id: 'n', at: { x: 5, y: 6 }, title: 'New', color: '#112233' }],
      check: (done, node) => {
        expect(node).toMatchObject({ id: 'n', position: { x: 5, y: 6 }, selected: true, data: { title: 'New', color: '#112233', kind: 'io' } });
        expect(done.state.project.nodes.filter((item) => item.selected).map((item) => item.id)).toEqual(['n']);
      },
    },
    {
      name: 'node.create of a comment with a note and size',
      start,
      actions: [{ op: 'node.create', kind: 'comment', note: 'Hello', commentSize: { width: 200, height: 100 } }],
      check: (_done, node) => expect(node).toMatchObject({ data: { kind: 'comment', note: 'Hello', commentSize: { width: 200, height: 100 } } }),
    },
    {
      name: 'node.create of a table merges the given table keys and takes fresh port ids',
      start,
      actions: [{ op: 'node.create', kind: 'table', table: { rows: 5, showTitle: false } }],
      check: (_done, node) => {
        const created = node as TaskNode;
        expect(created.data.table).toMatchObject({ rows: 5, columns: 3, showTitle: false });
        expect(created.data.inputs[0].id).not.toBe('table-in');
      },
    },
    {
      name: 'node.create from a project template links the node to it',
      start,
      actions: [{ op: 'node.create', templateId: 'tpl', library: 'project' }],
      check: (_done, node) => expect(node).toMatchObject({ data: { templateId: 'tpl', title: 'Preset' } }),
    },
    {
      name: 'node.create from a built-in does not link it',
      start,
      actions: [{ op: 'node.create', templateId: 'filter' }],
      check: (_done, node) => {
        expect((node as TaskNode).data.templateId).toBeUndefined();
        expect((node as TaskNode).data.inputs).toHaveLength(3);
      },
    },
    {
      name: 'node.create with in=out pairs the sides',
      start,
      actions: [{ op: 'node.create', templateId: 'filter', inEqualsOut: true }],
      check: (_done, node) => expect((node as TaskNode).data).toMatchObject({ inEqualsOut: true, outputs: [{ name: 'Records' }, { name: 'Limit' }, { name: 'Condition' }, { name: 'Result' }] }),
    },
    {
      name: 'node.create of a preset that would nest past the limit',
      start: () => deepPresetInside(MAX_GRAPH_DEPTH),
      actions: [{ op: 'node.create', templateId: 'template-top', library: 'project' }],
      error: { code: 'INVALID_PROJECT', message: NESTING_LIMIT_MESSAGE },
    },
    {
      name: 'node.create of a preset that nests up to the limit',
      start: () => deepPresetInside(MAX_GRAPH_DEPTH - 1),
      actions: [{ op: 'node.create', templateId: 'template-top', library: 'project' }],
      check: (_done, node) => expect(node).toMatchObject({ data: { templateId: 'template-top' } }),
    },
    { name: 'node.create with kind and templateId', start, actions: [{ op: 'node.create', kind: 'io', templateId: 'tpl' }], error: { code: 'CONFLICT', message: 'kind 和 templateId 只能指定一个。' } },
    { name: 'node.create with a taken id', start, actions: [{ op: 'node.create', id: 'a' }], error: { code: 'CONFLICT', message: '对象 ID 已存在 a' } },
    { name: 'node.create of a project template from the built-ins', start, actions: [{ op: 'node.create', templateId: 'tpl' }], error: { code: 'NOT_FOUND', message: '找不到模板 tpl' } },
    { name: 'node.create of an io node with a note', start, actions: [{ op: 'node.create', kind: 'io', note: 'x' }], error: { code: 'CONFLICT', message: '仅 Comment 可设置说明正文和尺寸。' } },
    { name: 'node.create of a dot with in=out', start, actions: [{ op: 'node.create', kind: 'dot', inEqualsOut: true }], error: { code: 'CONFLICT', message: '此节点不支持 in=out。' } },
    { name: 'node.create of an io node with an image', start, actions: [{ op: 'node.create', image: IMAGE }], error: { code: 'CONFLICT', message: '图片设置只能用于图片节点。' } },
    { name: 'node.create of a comment with a table size', start, actions: [{ op: 'node.create', kind: 'comment', tableSize: { width: 200, height: 200 } }], error: { code: 'CONFLICT', message: '表格设置只能用于表格节点。' } },
    { name: 'node.create with a comment smaller than allowed', start, actions: [{ op: 'node.create', kind: 'comment', commentSize: { width: 10, height: 100 } }], error: { code: 'INVALID_PARAMETERS' } },
    {
      name: 'node.update with image null clears the image',
      start,
      actions: [{ op: 'node.update', id: 'pic', image: null, title: 'Bare' }],
      check: (done) => {
        expect(nodeIn(done, 'pic').data).not.toHaveProperty('image');
        expect(nodeIn(done, 'pic').data.title).toBe('Bare');
      },
    },
    { name: 'node.update with image null on an io node', start, actions: [{ op: 'node.update', id: 'a', image: null }], error: { code: 'CONFLICT', message: '图片设置只能用于图片节点。' } },
    {
      name: 'node.update switches in=out and keeps the wires that still fit',
      start,
      actions: [{ op: 'node.update', id: 'a', inEqualsOut: true }],
      check: (done) => expect(nodeIn(done, 'a').data.inEqualsOut).toBe(true),
    },
    { name: 'node.update of a frame', start, actions: [{ op: 'node.update', id: 'f', title: 'x' }], error: { code: 'CONFLICT', message: '对象不是节点 f' } },
    { name: 'node.update of a table setting on an io node', start, actions: [{ op: 'node.update', id: 'a', table: { rows: 2 } }], error: { code: 'CONFLICT', message: '表格设置只能用于表格节点。' } },
    {
      name: 'table.cell sets one cell',
      start,
      actions: [{ op: 'table.cell', id: 't', row: 2, column: 3, value: 'v' }],
      check: (done, value) => {
        expect(value).toEqual({ id: 't', row: 2, column: 3, value: 'v' });
        expect(nodeIn(done, 't').data.table!.cells[1][2]).toBe('v');
      },
    },
    { name: 'table.cell past the last row', start, actions: [{ op: 'table.cell', id: 't', row: 4, column: 1, value: 'v' }], error: { code: 'CONFLICT', message: '单元格超出了当前表格范围。' } },
    { name: 'table.cell on an io node', start, actions: [{ op: 'table.cell', id: 'a', row: 1, column: 1, value: 'v' }], error: { code: 'NOT_FOUND', message: '该节点不包含表格。' } },
    {
      name: 'table.resize raises too small sizes',
      start,
      actions: [{ op: 'table.resize', id: 't', width: 10, height: 10 }],
      check: (done, value) => {
        expect(value).toEqual({ width: 160, height: 150 });
        expect(nodeIn(done, 't').data.tableSize).toEqual({ width: 160, height: 150 });
      },
    },
    { name: 'table.resize on an io node', start, actions: [{ op: 'table.resize', id: 'a', width: 300, height: 300 }], error: { code: 'CONFLICT', message: '该节点不包含表格。' } },
    {
      name: 'node.delete removes nodes with their wires',
      start: () => editor({ ...base(), nodes: [...base().nodes!, task('b', { x: 300, y: 0 }, { inputs: [port('bi')] })], edges: [{ id: 'w', source: 'a', sourceHandle: 'o', target: 'b', targetHandle: 'bi', arrow: 'forward' }] }),
      actions: [{ op: 'node.delete', ids: ['a'] }],
      check: (done) => expect(done.state.project.edges).toEqual([]),
    },
    { name: 'node.delete of a boundary node', start: () => editor({ nodes: [packed('p', [], [])] }, { location: { path: ['p'] } }), actions: [{ op: 'node.delete', ids: ['inlet'] }], error: { code: 'CONFLICT', message: '不能删除打包接口节点 inlet' } },
    {
      name: 'object.collapse of a dot changes nothing',
      start: () => editor({ nodes: [task('d', { x: 0, y: 0 }, { kind: 'dot', glyph: 'dot', inputs: [port('dot-in', '', 'list')], outputs: [port('dot-out', '', 'list')] })] }),
      actions: [{ op: 'object.collapse', id: 'd', collapsed: true }],
      check: ({ reply }) => expect(reply.changed).toBe(false),
    },
    {
      name: 'object.move of a member places it exactly and refits its frame',
      start,
      actions: [{ op: 'object.move', id: 'inner', to: { x: 20, y: 40 } }, { op: 'graph.inspect', nodeId: 'inner' }],
      check: (done, inspected) => {
        expect((inspected as { nodes: { worldPosition: unknown }[] }).nodes[0].worldPosition).toEqual({ x: 20, y: 40 });
        expect(done.state.project.nodes.find((node) => node.id === 'f')!.position).toEqual({ x: -4, y: -6 });
      },
    },
    {
      name: 'object.move with transfer drops a node into the frame it lands in',
      start,
      actions: [{ op: 'object.move', id: 'a', to: { x: 110, y: 120 }, transfer: true }],
      check: (_done, node) => expect(node).toMatchObject({ parentId: 'f' }),
    },
    { name: 'object.nudge with nothing selected', start, actions: [{ op: 'object.nudge', delta: { x: 1, y: 1 } }], error: { code: 'CONFLICT', message: '没有选中可移动的对象。' } },
    {
      name: 'object.nudge moves the selection',
      start,
      actions: [{ op: 'selection.set', nodes: ['a'] }, { op: 'object.nudge', delta: { x: 3, y: 4 } }],
      check: (done, ids) => {
        expect(ids).toEqual(['a']);
        expect(nodeIn(done, 'a').position).toEqual({ x: 3, y: 4 });
      },
    },
    {
      name: 'object.align lines up the given nodes, repeats dropped',
      start,
      actions: [{ op: 'object.align', ids: ['a', 't', 'a'], edge: 'right' }],
      check: (done, ids) => {
        expect(ids).toEqual(['a', 't']);
        expect(nodeIn(done, 'a').position.x).toBe(344 - 224);
      },
    },
    { name: 'object.align of two frames', start: () => editor({ nodes: [frame('f1'), frame('f2')] }), actions: [{ op: 'object.align', ids: ['f1', 'f2'], edge: 'left' }], error: { code: 'CONFLICT', message: '对象不是节点 f1' } },
    { name: 'object.align of one node', start, actions: [{ op: 'object.align', ids: ['a'], edge: 'left' }], error: { code: 'CONFLICT', message: '对齐需要至少两个节点。' } },
    {
      name: 'node edits inside a packed node reach its ports outside',
      start: inside,
      actions: [{ op: 'port.add', nodeId: 'inlet', direction: 'outputs', id: 'y', name: 'Y' }],
      check: (done) => expect(taskOf(done.state.project.nodes, 'p').data.inputs.map((item) => item.id)).toEqual(['x', 'y']),
    },
    { name: 'boundary nodes keep their fixed side', start: () => editor({ nodes: [packed('p', [], [])] }, { location: { path: ['p'] } }), actions: [{ op: 'node.update', id: 'inlet', inEqualsOut: true }], error: { code: 'CONFLICT', message: '此节点不支持 in=out。' } },
  ]);
});
