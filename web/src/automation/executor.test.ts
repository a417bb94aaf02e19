import { afterEach, describe, expect, it } from 'vitest';
import { installTelemetryClient } from '../telemetry/recorder';
import { task } from '../editing/graphs.testing';
import { AUTOMATION_COMMANDS, PROJECTLESS_OPS } from './operations';
import { runAutomationPlan } from './executor';
import { editor, fail, run, succeed } from './plans.testing';

const TABLE_ORDER = [
  'project.status', 'project.export', 'project.load', 'project.new', 'project.rename', 'history.undo', 'history.redo',
  'canvas.list', 'canvas.open', 'canvas.close', 'canvas.create', 'canvas.rename', 'canvas.delete',
  'graph.inspect', 'search.nodes', 'search.focus', 'edge.inspect',
  'node.create', 'node.update', 'table.cell', 'table.resize', 'node.delete', 'object.collapse', 'object.move', 'object.nudge',
  'object.align', 'group.create', 'group.update', 'group.resize', 'group.member', 'group.dissolve', 'group.pack',
  'port.add', 'port.update', 'port.remove', 'port.reorder', 'edge.connect', 'dot.insert', 'edge.update', 'edge.remove',
  'selection.set', 'selection.delete', 'clipboard.copy', 'clipboard.cut', 'clipboard.cancel', 'clipboard.paste',
  'library.list', 'library.group', 'library.create', 'library.save', 'library.move', 'library.remove', 'library.view',
  'palette.add', 'palette.remove', 'view.set', 'view.viewport', 'view.pan', 'view.zoom', 'view.fit',
];

describe('the operation table', () => {
  it('holds the sixty operations in their fixed order', () => {
    expect([...AUTOMATION_COMMANDS.keys()]).toEqual(TABLE_ORDER);
  });

  it('refuses an unknown argument key on every operation, naming the key', () => {
    for (const [op] of AUTOMATION_COMMANDS) {
      const reply = fail(editor({ nodes: [task('a')] }), [{ op, bogus: 1 }]);
      expect(reply, op).toMatchObject({ code: 'INVALID_PARAMETERS', message: '参数格式无效。', index: 0, op });
      expect(reply.issues?.some((issue) => issue.message.includes('bogus')), op).toBe(true);
    }
  });
});

describe('plans', () => {
  const start = () => editor({ nodes: [task('a'), task('b', { x: 300, y: 0 })] });

  it.each([
    ['an empty action list', { actions: [] }],
    ['version 2', { version: 2, actions: [{ op: 'project.status' }] }],
    ['another top-level key', { actions: [{ op: 'project.status' }], extra: true }],
    ['an action without op', { actions: [{ id: 'a' }] }],
    ['no object at all', null],
  ])('refuse %s as a batch, without index', (_name, plan) => {
    const state = start();
    const result = runAutomationPlan(state, plan);
    expect(result.state).toBe(state);
    expect(result.reply).toMatchObject({ ok: false, version: 1, code: 'INVALID_BATCH', message: '参数格式无效。' });
    expect(result.reply).not.toHaveProperty('index');
    expect(result.reply).not.toHaveProperty('op');
  });

  it('names the path of a bad value in the plan', () => {
    const result = runAutomationPlan(start(), { actions: [{ op: '' }] });
    expect(result.reply).toMatchObject({ code: 'INVALID_BATCH', issues: [{ path: 'actions.0.op' }] });
  });

  it('run without a version', () => {
    expect(runAutomationPlan(start(), { actions: [{ op: 'project.status' }] }).reply.ok).toBe(true);
  });

  it.each(['toString', 'constructor', '__proto__', 'node.explode'])('refuse the unknown operation %s at its index', (op) => {
    const reply = fail(start(), [{ op: 'project.status' }, { op }]);
    expect(reply).toMatchObject({ code: 'UNKNOWN_OPERATION', message: `未知操作 ${op}`, index: 1, op });
  });

  it('admit only the project-less operations while no project is open, until project.new', () => {
    const closed = editor({}, { hasProject: false, location: null });
    for (const op of PROJECTLESS_OPS) if (op !== 'project.load') expect(run(closed, [{ op }]).reply.ok, op).toBe(true);
    expect(fail(closed, [{ op: 'node.create' }])).toMatchObject({ code: 'NO_PROJECT', message: '没有打开的项目。请先新建或打开项目。', index: 0 });
    const opened = succeed(closed, [{ op: 'project.new', name: 'Fresh' }, { op: 'node.create', id: 'n' }]);
    expect(opened.replaced).toBe(true);
    expect(opened.state.project.nodes.map((node) => node.id)).toEqual(['n']);
  });

  it('leave everything as it was when a later action fails, and discard the results', () => {
    const state = start();
    const before = JSON.stringify(state.project);
    const reply = fail(state, [
      { op: 'node.create', id: 'c' },
      { op: 'object.move', id: 'a', to: { x: 50, y: 50 } },
      { op: 'project.rename', name: 'Renamed' },
      { op: 'node.delete', ids: ['missing'] },
    ]);
    expect(reply).toMatchObject({ code: 'NOT_FOUND', message: '找不到对象 missing', index: 3, op: 'node.delete' });
    expect(reply).not.toHaveProperty('results');
    expect(JSON.stringify(state.project)).toBe(before);
    expect(state.history.undo).toEqual([]);
  });

  it('make one undo step of all edits of a plan', () => {
    const done = succeed(start(), [
      { op: 'node.create', id: 'c' },
      { op: 'node.update', id: 'c', title: 'C' },
      { op: 'object.move', id: 'a', to: { x: 10, y: 10 } },
      { op: 'project.rename', name: 'Five' },
      { op: 'node.delete', ids: ['b'] },
    ]);
    expect(done.state.history.undo).toHaveLength(1);
    expect(done.state.history.undo[0].project.nodes.map((node) => node.id)).toEqual(['a', 'b']);
  });

  it('start a new undo step after an undo inside the plan', () => {
    const done = succeed(start(), [
      { op: 'node.create', id: 'c' },
      { op: 'history.undo' },
      { op: 'node.create', id: 'd' },
    ]);
    expect(done.values[1]).toEqual({ changed: true, canUndo: false, canRedo: true });
    expect(done.state.project.nodes.map((node) => node.id)).toEqual(['a', 'b', 'd']);
    expect(done.state.history.undo).toHaveLength(1);
    expect(done.state.history.redo).toEqual([]);
  });

  it.each([
    ['view.pan alone counts as a change', [{ op: 'view.pan', x: 5, y: 0 }], true],
    ['selection.set alone does not', [{ op: 'selection.set', nodes: ['a'] }], false],
    ['view settings and the clipboard do not', [{ op: 'view.set', tool: 'hand' }, { op: 'selection.set', nodes: ['a'] }, { op: 'clipboard.copy' }], false],
    ['an undo with an empty stack does not', [{ op: 'history.undo' }], false],
  ])('report changed: %s', (_name, actions, changed) => {
    expect(succeed(start(), actions as never).reply.changed).toBe(changed);
  });

  it('fail the final project check at the last action', () => {
    // A template whose group is missing passes every operation but not the reader.
    const state = editor({ templates: [{ ...task('x').data, id: 'tpl', groupId: 'gone' }] as never });
    const reply = fail(state, [{ op: 'project.status' }, { op: 'project.rename', name: 'N' }]);
    expect(reply).toMatchObject({ code: 'INVALID_PROJECT', index: 1, op: 'project.rename' });
    expect(reply.message).toBe('有预定义节点引用了不存在的节点库分组。');
  });
});

describe('telemetry', () => {
  afterEach(() => installTelemetryClient(undefined));

  it('records the automation feature for every plan and the library features before they run', () => {
    const features: string[] = [];
    installTelemetryClient({ record() {}, error() {}, operation() {}, feature: (name) => features.push(name) });
    run(editor(), [{ op: 'library.create', title: 'Mine' }, { op: 'library.view', query: 'x' }, { op: 'library.remove', id: 'missing' }]);
    expect(features).toEqual(['automation', 'library.create', 'library.edit', 'library.edit']);
  });
});
