import { describe, expect } from 'vitest';
import { task } from '../../editing/graphs.testing';
import { project, template } from '../../model/fixtures.testing';
import { serializeProject } from '../../model/write';
import { editor, planCases } from '../plans.testing';

const withNodes = () => editor({ name: 'Demo', nodes: [task('a'), task('b', { x: 300, y: 0 })], customColors: ['#123456'], templates: [template('tpl', { title: 'Mine' })] });
const closed = () => editor({ name: '' }, { hasProject: false, location: null });
const withLibrary = () => editor({}, { localTemplates: [template('tool', { title: 'Tool', color: '#ee8ba4' })] });
const differing = () => project({ nodes: [task('n', { x: 0, y: 0 }, { title: 'Tool', templateId: 'tool' })], templates: [template('tool', { title: 'Tool' })] });

describe('project and history operations', () => {
  planCases([
    {
      name: 'project.status reports name, location, view, history, clipboard and selection',
      start: withNodes,
      actions: [{ op: 'selection.set', nodes: ['a'] }, { op: 'clipboard.cut' }, { op: 'project.status' }],
      check: (_done, status) =>
        expect(status).toMatchObject({
          name: 'Demo',
          location: { path: [] },
          view: { tool: 'pointer', panel: null },
          history: { canUndo: false, canRedo: false },
          clipboard: { mode: 'cut', source: { path: [] } },
          selection: { nodes: ['a'], edges: [] },
        }),
    },
    {
      name: 'project.status without a project: the lent project, no location, empty selections',
      start: closed,
      actions: [{ op: 'project.status' }],
      check: (_done, status) => expect(status).toMatchObject({ name: '', location: null, clipboard: null, selection: { nodes: [], edges: [] } }),
    },
    {
      name: 'project.export answers a clean document without selection flags',
      start: withNodes,
      actions: [{ op: 'selection.set', nodes: ['a'] }, { op: 'project.export' }],
      check: (_done, exported) => {
        expect(JSON.stringify(exported)).not.toContain('selected');
        expect(serializeProject(exported as never)).toBe(serializeProject(withNodes().project));
      },
    },
    {
      name: 'project.load replaces the project, keeps the view and drops panel and help',
      start: () => editor({}, { view: { ...editor().view, tool: 'hand', panel: 'library', help: true } }),
      actions: [{ op: 'project.load', document: project({ name: 'Loaded', nodes: [task('x')] }) }],
      check: ({ state, replaced, reply }, value) => {
        expect(value).toEqual({ name: 'Loaded' });
        expect(replaced).toBe(true);
        expect(reply.changed).toBe(true);
        expect(state.history).toMatchObject({ revision: 1, undo: [] });
        expect(state.view).toMatchObject({ tool: 'hand', panel: null, help: false });
        expect(state.location).toEqual({ path: [] });
      },
    },
    {
      name: 'project.load refuses what the reader refuses',
      start: withNodes,
      actions: [{ op: 'project.load', document: { format: 'kelvaris' } }],
      error: { code: 'INVALID_PROJECT', message: '文件不是 Kelvaris 项目。' },
    },
    {
      name: 'project.load of presets that differ from the local library, without a choice',
      start: withLibrary,
      actions: [{ op: 'project.load', document: differing() }],
      error: { code: 'TEMPLATE_CONFLICT', message: '预定义节点定义不同：Tool' },
    },
    {
      name: 'project.load keeping the document presets with "project"',
      start: withLibrary,
      actions: [{ op: 'project.load', document: differing(), templateConflicts: 'project' }],
      check: ({ state }) => expect(state.project.templates[0].color).toBe('#6edec4'),
    },
    {
      name: 'project.load taking the library presets with "local" rebuilds their instances',
      start: withLibrary,
      actions: [{ op: 'project.load', document: differing(), templateConflicts: 'local' }],
      check: ({ state }) => {
        expect(state.project.templates[0].color).toBe('#ee8ba4');
        expect(state.project.nodes[0].data).toMatchObject({ color: '#ee8ba4', templateId: 'tool' });
      },
    },
    {
      name: 'project.load while no project is open',
      start: closed,
      actions: [{ op: 'project.load', document: project({ name: 'Loaded' }) }, { op: 'node.create', id: 'n' }],
      check: ({ state }) => expect(state.project.nodes).toHaveLength(1),
    },
    {
      name: 'project.new keeps templates, groups and colours by default',
      start: withNodes,
      actions: [{ op: 'project.new', name: '  Next  ' }],
      check: ({ state }, value) => {
        expect(value).toEqual({ name: 'Next' });
        expect(state.project).toMatchObject({ nodes: [], customColors: ['#123456'], templates: [{ id: 'tpl' }] });
      },
    },
    {
      name: 'project.new without the library starts bare, named by default',
      start: withNodes,
      actions: [{ op: 'project.new', keepLibrary: false }],
      check: ({ state }) => expect(state.project).toMatchObject({ name: '未命名项目', templates: [], libraryGroups: [], customColors: [] }),
    },
    { name: 'project.new refuses a blank name', start: withNodes, actions: [{ op: 'project.new', name: '   ' }], error: { code: 'INVALID_PARAMETERS' } },
    {
      name: 'project.rename records a step even for the same name',
      start: withNodes,
      actions: [{ op: 'project.rename', name: 'Demo' }],
      check: ({ state, reply }) => {
        expect(reply.changed).toBe(true);
        expect(state.history.undo).toHaveLength(1);
      },
    },
    {
      name: 'history.redo after an undo brings the edit back',
      start: withNodes,
      actions: [{ op: 'project.rename', name: 'X' }, { op: 'history.undo' }, { op: 'history.redo' }],
      check: ({ state }, value) => {
        expect(value).toEqual({ changed: true, canUndo: true, canRedo: false });
        expect(state.project.name).toBe('X');
      },
    },
    {
      name: 'history.undo back past a canvas falls back to the first open tab',
      start: withNodes,
      actions: [{ op: 'canvas.create', id: 'c2' }, { op: 'history.undo' }, { op: 'project.status' }],
      check: (_done, status) => expect(status).toMatchObject({ location: { path: [] } }),
    },
  ]);
});
