// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import type { AutomationReply } from '../../automation';
import { project, task, template } from '../../model/testFixtures';
import { DESKTOP, editorWith, type Setup } from '../actions/testActions';
import { createAutomationRequests, notReadyReply } from './automationRequests';
import { attachFakeCanvas } from './testController';
import { builtinAutomationLibrary } from './useAutomation';

function automated(setup: Setup = {}) {
  const editor = editorWith(setup);
  const requests = createAutomationRequests(editor.core, editor.actions, builtinAutomationLibrary());
  return { ...editor, handle: (body: unknown) => requests.handle(body) };
}

const plan = (...actions: object[]) => ({ version: 1, actions });

describe('the busy rule', () => {
  it.each([
    ['a file operation runs', (e: ReturnType<typeof automated>) => e.core.set({ fileOperation: true })],
    ['a replace confirmation is pending', (e: ReturnType<typeof automated>) => e.core.set({ pendingReplace: { kind: 'new' } })],
    ['a file dialog is open', (e: ReturnType<typeof automated>) => e.core.set({ fileDialog: 'open' })],
    ['the settings dialog is open', (e: ReturnType<typeof automated>) => e.core.set({ settingsOpen: true })],
    ['the cloud dialog is open', (e: ReturnType<typeof automated>) => e.core.set({ cloudDialog: {} })],
    ['a drag runs', (e: ReturnType<typeof automated>) => void (e.core.runtime.drag = { transfer: false, group: {} })],
    ['a frame is being resized', (e: ReturnType<typeof automated>) => void (e.core.runtime.resize = { pointer: 1, group: {} })],
  ])('answers APP_BUSY while %s, and changes nothing', async (_name, busy) => {
    const editor = automated();
    busy(editor);
    const before = editor.core.get();
    const reply = await editor.handle(plan({ op: 'project.rename', name: 'X' }));
    expect(reply).toEqual({ ok: false, version: 1, code: 'APP_BUSY', message: '请等待当前文件操作或拖动结束，并关闭云端面板。' });
    expect(editor.core.get()).toBe(before);
  });

  it('runs with only the shortcuts dialog open', async () => {
    const editor = automated();
    editor.core.setView({ help: true });
    expect((await editor.handle(plan({ op: 'project.status' }))).ok).toBe(true);
  });

  it('answers "not ready" before the editor installed its handler', () => {
    expect(notReadyReply()).toEqual({ ok: false, version: 1, code: 'APP_BUSY', message: '画布尚未就绪。' });
  });
});

describe('plans', () => {
  it('adopt a successful plan as one undo step', async () => {
    const editor = automated();
    const reply = await editor.handle(plan({ op: 'node.create', id: 'n1' }, { op: 'node.create', id: 'n2' }, { op: 'project.rename', name: 'Two' }));
    expect(reply).toMatchObject({ ok: true, changed: true });
    expect(editor.core.get().document.project).toMatchObject({ name: 'Two', nodes: [{ id: 'a' }, { id: 'n1' }, { id: 'n2' }] });
    expect(editor.dirty()).toBe(true);
    editor.core.undoRedo('undo');
    expect(editor.core.get().document.project).toMatchObject({ name: 'Flow', nodes: [{ id: 'a' }] });
    expect(editor.dirty()).toBe(false);
  });

  it('leave the editor record untouched when a plan fails half-way', async () => {
    const editor = automated();
    const before = editor.core.get();
    const reply = await editor.handle(plan({ op: 'node.create', id: 'n1' }, { op: 'canvas.create', id: 'c' }, { op: 'node.delete', ids: ['zz'] }));
    expect(reply).toMatchObject({ ok: false, code: 'NOT_FOUND', index: 2 });
    expect(editor.core.get()).toBe(before);
  });

  it('run {"file": {"op": "save", "x": 1}} as a plan, which fails as a batch', async () => {
    const reply = await automated().handle({ file: { op: 'save', x: 1 } });
    expect(reply).toMatchObject({ ok: false, code: 'INVALID_BATCH' });
  });

  it('start a local draft when a plan creates a project while none is open', async () => {
    const editor = automated({ project: project({ name: '' }), source: '未打开项目' });
    editor.core.set({ fileTarget: DESKTOP });
    const mount = editor.core.get().mount;
    const reply = await editor.handle(plan({ op: 'project.status' }, { op: 'project.new', name: 'Scripted' }, { op: 'node.create', id: 'n' }));
    expect(reply).toMatchObject({ ok: true, changed: true, results: [{ value: { location: null } }, { value: { name: 'Scripted' } }, {}] });
    const state = editor.core.get();
    expect(state).toMatchObject({ fileState: '本地草稿', fileTarget: null, mount: mount + 1, location: { path: [] } });
    expect(state.document).toMatchObject({ savedRevision: 0, history: { undo: [{}] } });
    expect(state.document.history.revision).toBeGreaterThan(1);
    expect(editor.dirty()).toBe(true);
  });

  it('take the view, tabs and clipboard from the run, and forget the canvas when the active canvas changes', async () => {
    const editor = automated({ project: project({ name: 'Flow', nodes: [task('a')], canvases: [{ id: 'c1', title: 'C', graph: { nodes: [], edges: [] } }] }) });
    attachFakeCanvas(editor.controller);
    await editor.handle(plan({ op: 'selection.set', nodes: ['a'] }, { op: 'clipboard.copy' }, { op: 'canvas.open', canvasId: 'c1' }, { op: 'view.set', tool: 'hand', wireArrow: 'none' }));
    const state = editor.core.get();
    expect(state.location).toEqual({ canvasId: 'c1', path: [] });
    expect(state.view).toMatchObject({ tool: 'hand', wireArrow: 'none' });
    expect(state.clipboard).toMatchObject({ source: { path: [] } });
    expect(editor.core.runtime.instance).toBeNull();
  });

  it('move the live canvas to a viewport the plan set, and switch full screen before answering', async () => {
    const switches: boolean[] = [];
    const editor = automated();
    const canvas = attachFakeCanvas(editor.controller);
    const fullscreen = vi.spyOn(editor.core, 'setCanvasFullscreen').mockImplementation(async (flag) => {
      switches.push(flag);
      editor.core.setView({ focus: flag });
    });
    const reply: AutomationReply = await editor.handle(plan({ op: 'view.viewport', x: 5, y: 6, zoom: 2 }, { op: 'view.set', focus: true }));
    expect(reply.ok).toBe(true);
    expect(canvas.setViewport).toHaveBeenCalledWith({ x: 5, y: 6, zoom: 2 });
    expect(switches).toEqual([true]);
    fullscreen.mockRestore();
  });

  it('measure the view size from the canvas stage', async () => {
    const editor = automated({ project: project({ name: 'Flow', nodes: [task('a', {}, { position: { x: 0, y: 0 } })] }) });
    attachFakeCanvas(editor.controller);
    const reply = await editor.handle(plan({ op: 'view.zoom', zoom: 2 }));
    // The 800 by 600 stage's centre (400, 300) stays put.
    expect(reply).toMatchObject({ results: [{ value: { x: -400, y: -300, zoom: 2 } }] });
  });
});

describe('file operations', () => {
  const document = project({ name: 'Opened', nodes: [task('x')] });

  it('open a document to a path, labelled opened; a later save writes to that path', async () => {
    const editor = automated({ source: '未打开项目' });
    const reply = await editor.handle({ file: { op: 'open', path: '/data/flow.kelvaris', document } });
    expect(reply).toEqual({ ok: true, version: 1, changed: true, results: [{ op: 'project.load', value: { name: 'Opened' } }] });
    expect(editor.core.get()).toMatchObject({ fileState: '已打开', fileTarget: { kind: 'desktop', path: '/data/flow.kelvaris' }, fileOperation: false });
    expect(editor.env.rememberRecent).toHaveBeenCalledWith({ kind: 'local', target: '/data/flow.kelvaris', name: 'Opened' });
    const saved = await editor.handle({ file: { op: 'save' } });
    expect(saved).toEqual({ ok: true, version: 1, changed: false, results: [{ op: 'project.save', value: { name: 'Opened' } }] });
    expect(editor.env.files.saveLocalProject).toHaveBeenCalledWith({ kind: 'desktop', path: '/data/flow.kelvaris' }, expect.objectContaining({ name: 'Opened' }));
    expect(editor.core.get().fileState).toBe('已保存');
  });

  it('mark an opened document unsaved when the reader dropped surplus input wires', async () => {
    const editor = automated();
    const doubled = project({
      nodes: [task('s', { outputs: [{ id: 'o', name: 'o', type: 'int' }] }), task('r', { outputs: [{ id: 'o', name: 'o', type: 'int' }] }), task('t', { inputs: [{ id: 'i', name: 'i', type: 'int' }] })],
      edges: [
        { id: 'w1', source: 's', sourceHandle: 'o', target: 't', targetHandle: 'i', arrow: 'forward' },
        { id: 'w2', source: 'r', sourceHandle: 'o', target: 't', targetHandle: 'i', arrow: 'none' },
      ],
    });
    expect((await editor.handle({ file: { op: 'open', path: '/data/a.kelvaris', document: doubled } })).ok).toBe(true);
    expect(editor.dirty()).toBe(true);
    expect(editor.core.get().document.project.edges.map((wire) => wire.id)).toEqual(['w2']);
  });

  it.each([
    ['a relative path', { op: 'open', path: 'flow.kelvaris', document }, 'The project path must be absolute.'],
    ['a path with ..', { op: 'open', path: '/data/../etc/flow.kelvaris', document }, 'The project path must be in canonical form (no ".", "..", doubled or trailing "/").'],
    ['a document that is no project', { op: 'open', path: '/data/a.kelvaris', document: { format: 'other' } }, 'This file is not a Kelvaris project.'],
    ['a save without a save location', { op: 'save' }, 'Use Save as to choose where to save this project.'],
  ])('fail with a translated FILE_ERROR for %s, leaving the editor as it was', async (_name, file, message) => {
    const editor = automated({ source: '新项目' });
    const before = editor.core.get().document;
    const reply = await editor.handle({ file });
    expect(reply).toEqual({ ok: false, version: 1, code: 'FILE_ERROR', message });
    expect(editor.core.get()).toMatchObject({ document: before, fileState: '新项目', fileOperation: false });
  });

  it('fail save-templates while no project is open', async () => {
    const reply = await automated({ source: '未打开项目' }).handle({ file: { op: 'save-templates', ids: ['a'] } });
    expect(reply).toEqual({ ok: false, version: 1, code: 'FILE_ERROR', message: 'Create or open a project first.' });
  });

  it('hold the file-operation flag while a save runs', async () => {
    const editor = automated({ target: DESKTOP });
    let flagged: boolean | undefined;
    editor.env.files.saveLocalProject.mockImplementation(async () => {
      flagged = editor.core.get().fileOperation;
    });
    await editor.handle({ file: { op: 'save' } });
    expect(flagged).toBe(true);
    expect(editor.core.get().fileOperation).toBe(false);
  });

  it('refuse a document with presets while the node library cannot be compared', async () => {
    const reply = await automated().handle({ file: { op: 'open', path: '/a.kelvaris', document: project({ templates: [template('t')] }) } });
    expect(reply).toMatchObject({ ok: false, code: 'FILE_ERROR' });
  });
});
