import { describe, expect } from 'vitest';
import { packed, task, taskOf } from '../../editing/graphs.testing';
import type { ProjectDocument } from '../../model/records';
import { template } from '../../model/fixtures.testing';
import { editor, planCases } from '../plans.testing';

const base = (): Partial<ProjectDocument> => ({
  nodes: [task('a', { x: 0, y: 0 }, { title: 'Loader', templateId: 'tpl' }), task('b', { x: 300, y: 0 }, { title: 'Fresh' }), packed('p', [], [])],
  templates: [template('tpl', { title: 'Loader', groupId: 'g' })],
  libraryGroups: [{ id: 'g', title: 'Tools' }, { id: 'sys', title: 'Basic/Extra' }],
  customColors: ['#111111'],
});
const start = () => editor(base());

describe('project library and palette operations', () => {
  planCases([
    {
      name: 'library.list answers the built-ins, templates and groups',
      start,
      actions: [{ op: 'library.list' }],
      check: (_done, value) => {
        const listed = value as { builtins: { id: string }[]; templates: unknown[]; groups: unknown[] };
        expect(listed.builtins).toHaveLength(10);
        expect(listed.templates).toHaveLength(1);
        expect(listed.groups).toHaveLength(2);
      },
    },
    {
      name: 'library.list without a project',
      start: () => editor(base(), { hasProject: false }),
      actions: [{ op: 'library.list' }],
      check: (_done, value) => expect(value).toMatchObject({ templates: [{ id: 'tpl' }] }),
    },
    {
      name: 'library.group appends a group',
      start,
      actions: [{ op: 'library.group', id: 'g2', title: ' Data ' }],
      check: ({ state }, group) => {
        expect(group).toEqual({ id: 'g2', title: 'Data' });
        expect(state.project.libraryGroups.at(-1)).toEqual(group);
      },
    },
    { name: 'library.group in the built-in folder, any case', start, actions: [{ op: 'library.group', title: 'basic/Mine' }], error: { code: 'CONFLICT', message: '系统节点分组为只读。' } },
    { name: 'library.group with a taken id', start, actions: [{ op: 'library.group', id: 'g', title: 'X' }], error: { code: 'CONFLICT', message: '节点库分组 ID 已存在 g' } },
    {
      name: 'library.create appends a plain template in a group',
      start,
      actions: [{ op: 'library.create', id: 'new', title: 'Mine', groupId: 'g' }],
      check: (_done, created) => expect(created).toMatchObject({ id: 'new', title: 'Mine', kind: 'io', groupId: 'g', inputs: [], outputs: [] }),
    },
    { name: 'library.create named like a built-in', start, actions: [{ op: 'library.create', title: '  data SOURCE ' }], error: { code: 'CONFLICT', message: '节点库中已有同名节点，请使用其他名称。' } },
    { name: 'library.create named like a built-in in Chinese', start, actions: [{ op: 'library.create', title: '数据源' }], error: { code: 'CONFLICT', message: '节点库中已有同名节点，请使用其他名称。' } },
    { name: 'library.create named like a template', start, actions: [{ op: 'library.create', title: 'loader' }], error: { code: 'CONFLICT', message: '节点库中已有同名节点，请使用其他名称。' } },
    { name: 'library.create with a built-in id', start, actions: [{ op: 'library.create', id: 'filter', title: 'X' }], error: { code: 'CONFLICT', message: '模板 ID 已存在 filter' } },
    { name: 'library.create in a read-only group', start, actions: [{ op: 'library.create', title: 'X', groupId: 'sys' }], error: { code: 'CONFLICT', message: '系统节点分组为只读。' } },
    { name: 'library.create in a missing group', start, actions: [{ op: 'library.create', title: 'X', groupId: 'none' }], error: { code: 'NOT_FOUND', message: '找不到节点库分组。' } },
    {
      name: 'library.save turns a node into a template and links it, in one step',
      start,
      actions: [{ op: 'library.save', nodeId: 'b', id: 'saved' }],
      check: ({ state }, created) => {
        expect(created).toMatchObject({ id: 'saved', title: 'Fresh' });
        expect(taskOf(state.project.nodes, 'b').data.templateId).toBe('saved');
        expect(state.history.undo).toHaveLength(1);
      },
    },
    {
      name: 'library.save of a boundary node',
      start: () => editor({ nodes: [packed('p', [], [])] }, { location: { path: ['p'] } }),
      actions: [{ op: 'library.save', nodeId: 'inlet' }],
      error: { code: 'CONFLICT', message: '不能将打包接口保存为独立模板。' },
    },
    { name: 'library.save of a node named like a template', start, actions: [{ op: 'library.save', nodeId: 'a' }], error: { code: 'CONFLICT', message: '节点库中已有同名节点，请使用其他名称。' } },
    {
      name: 'library.move with null ungroups',
      start,
      actions: [{ op: 'library.move', id: 'tpl', groupId: null }],
      check: ({ state }) => expect(state.project.templates[0]).not.toHaveProperty('groupId'),
    },
    { name: 'library.move of a built-in', start, actions: [{ op: 'library.move', id: 'source', groupId: 'g' }], error: { code: 'CONFLICT', message: '系统节点分组为只读。' } },
    { name: 'library.move of a missing template', start, actions: [{ op: 'library.move', id: 'x', groupId: 'g' }], error: { code: 'NOT_FOUND', message: '找不到项目模板。' } },
    {
      name: 'library.remove keeps the instances but clears their link',
      start,
      actions: [{ op: 'library.remove', id: 'tpl' }],
      check: ({ state }) => {
        expect(state.project.templates).toEqual([]);
        expect(taskOf(state.project.nodes, 'a').data).not.toHaveProperty('templateId');
      },
    },
    { name: 'library.remove of a built-in', start, actions: [{ op: 'library.remove', id: 'dot' }], error: { code: 'CONFLICT', message: '系统节点无法删除。' } },
    {
      name: 'library.view merges query and folded folders, without a project too',
      start: () => editor(base(), { hasProject: false }),
      actions: [{ op: 'library.view', query: 'load' }, { op: 'library.view', folded: ['Tools'] }],
      check: ({ state, reply }, view) => {
        expect(view).toEqual({ query: 'load', folded: ['Tools'] });
        expect(state.view.library).toEqual(view);
        expect(reply.changed).toBe(false);
      },
    },
    {
      name: 'palette.add lower-cases a new colour and skips palette colours',
      start,
      actions: [{ op: 'palette.add', color: '#ABCDEF' }, { op: 'palette.add', color: '#6EDEC4' }],
      check: (_done, colors) => expect(colors).toEqual(['#111111', '#abcdef']),
    },
    {
      name: 'palette.remove of an absent colour records nothing',
      start,
      actions: [{ op: 'palette.remove', color: '#222222' }],
      check: ({ reply }, colors) => {
        expect(colors).toEqual(['#111111']);
        expect(reply.changed).toBe(false);
      },
    },
    { name: 'palette.add of no colour', start, actions: [{ op: 'palette.add', color: 'red' }], error: { code: 'INVALID_PARAMETERS' } },
  ]);
});
