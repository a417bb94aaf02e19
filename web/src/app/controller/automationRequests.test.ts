// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AutomationReply } from '../../automation';
import { fitView } from '../../editing/view';
import { project, task, template } from '../../model/fixtures.testing';
import { DESKTOP, editorWith, type Setup } from '../actions/actions.testing';
import { setLanguage } from '../../i18n';
import { telemetryRecorder } from '../../telemetry/recorder';
import { createLibraryController, type LibraryStore } from '../../library';
import { localStorageLibraryStore } from '../../library/stores/localStorageStore';
import { memoryStorage } from '../../library/stores/memoryStorage.testing';
import { nodeText } from '../../library/library.testing';
import { createAutomationRequests, notReadyReply } from './automationRequests';
import { createEditorLibrary } from './libraryCommands';
import { attachFakeCanvas } from './controller.testing';
import { automationLibrary } from './useAutomation';

beforeEach(() => setLanguage('en'));

/** An editor with its project actions, a local library holding these files, and its request handler. */
async function automated(setup: Setup = {}, files: Record<string, string> = {}) {
  const editor = editorWith(setup);
  const store: LibraryStore = localStorageLibraryStore(memoryStorage());
  for (const [path, contents] of Object.entries(files)) await store.edit({ action: 'write', path, contents });
  const local = createLibraryController({ openStore: async () => store });
  const library = createEditorLibrary(editor.core, editor.controller.adding, { local, panelCatalog: editor.controller.catalog });
  library.start();
  await local.snapshot();
  const requests = createAutomationRequests(editor.core, editor.actions, automationLibrary(library, editor.controller.catalog));
  return { ...editor, store, handle: (body: unknown) => requests.handle(body) };
}

type Automated = Awaited<ReturnType<typeof automated>>;

const plan = (...actions: object[]) => ({ version: 1, actions });

describe('the busy rule', () => {
  it.each([
    ['a file operation runs', (e: Automated) => e.core.set({ fileOperation: true })],
    ['a replace confirmation is pending', (e: Automated) => e.core.set({ pendingReplace: { kind: 'new' } })],
    ['a file dialog is open', (e: Automated) => e.core.set({ fileDialog: 'open' })],
    ['the settings dialog is open', (e: Automated) => e.core.set({ settingsOpen: true })],
    ['the cloud dialog is open', (e: Automated) => e.core.set({ cloudDialog: 'projects' })],
    ['the management page is open', (e: Automated) => e.core.set({ management: 'account' })],
    ['a drag runs', (e: Automated) => void (e.core.runtime.drag = { transfer: false, group: {} })],
    ['a frame is being resized', (e: Automated) => void (e.core.runtime.resize = { pointer: 1, group: {} })],
  ])('answers APP_BUSY while %s, and changes nothing', async (_name, busy) => {
    const editor = await automated();
    busy(editor);
    const before = editor.core.get();
    const reply = await editor.handle(plan({ op: 'project.rename', name: 'X' }));
    expect(reply).toEqual({ ok: false, version: 1, code: 'APP_BUSY', message: '请等待当前文件操作或拖动结束，并关闭云端面板。' });
    expect(editor.core.get()).toBe(before);
  });

  it('runs with only the shortcuts dialog open', async () => {
    const editor = await automated();
    editor.core.setView({ help: true });
    expect((await editor.handle(plan({ op: 'project.status' }))).ok).toBe(true);
  });

  it('answers "not ready" before the editor installed its handler', () => {
    expect(notReadyReply()).toEqual({ ok: false, version: 1, code: 'APP_BUSY', message: '画布尚未就绪。' });
  });
});

describe('plans', () => {
  it('adopt a successful plan as one undo step', async () => {
    const editor = await automated();
    const reply = await editor.handle(plan({ op: 'node.create', id: 'n1' }, { op: 'node.create', id: 'n2' }, { op: 'project.rename', name: 'Two' }));
    expect(reply).toMatchObject({ ok: true, changed: true });
    expect(editor.core.get().document.project).toMatchObject({ name: 'Two', nodes: [{ id: 'a' }, { id: 'n1' }, { id: 'n2' }] });
    expect(editor.dirty()).toBe(true);
    editor.core.undoRedo('undo');
    expect(editor.core.get().document.project).toMatchObject({ name: 'Flow', nodes: [{ id: 'a' }] });
    expect(editor.dirty()).toBe(false);
  });

  it('leave the editor record untouched when a plan fails half-way', async () => {
    const editor = await automated();
    const before = editor.core.get();
    const reply = await editor.handle(plan({ op: 'node.create', id: 'n1' }, { op: 'canvas.create', id: 'c' }, { op: 'node.delete', ids: ['zz'] }));
    expect(reply).toMatchObject({ ok: false, code: 'NOT_FOUND', index: 2 });
    expect(editor.core.get()).toBe(before);
  });

  it('run {"file": {"op": "save", "x": 1}} as a plan, which fails as a batch', async () => {
    const reply = await (await automated()).handle({ file: { op: 'save', x: 1 } });
    expect(reply).toMatchObject({ ok: false, code: 'INVALID_BATCH' });
  });

  it('start a local draft when a plan creates a project while none is open', async () => {
    const editor = await automated({ project: project({ name: '' }), source: '未打开项目' });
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
    const editor = await automated({ project: project({ name: 'Flow', nodes: [task('a')], canvases: [{ id: 'c1', title: 'C', graph: { nodes: [], edges: [] } }] }) });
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
    const editor = await automated();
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
    const editor = await automated({ project: project({ name: 'Flow', nodes: [task('a', {}, { position: { x: 0, y: 0 } })] }) });
    attachFakeCanvas(editor.controller);
    const reply = await editor.handle(plan({ op: 'view.zoom', zoom: 2 }));
    // The 800 by 600 stage's centre (400, 300) stays put.
    expect(reply).toMatchObject({ results: [{ value: { x: -400, y: -300, zoom: 2 } }] });
  });
});

describe('the view size of a plan', () => {
  /** A stage cell whose box follows the arrangement the editor record asks for, as the stylesheet's columns do. */
  function stageCell(editor: Automated, placeholder = false) {
    const cell = document.createElement('div');
    cell.className = 'stage';
    cell.getBoundingClientRect = () => {
      const width = editor.core.get().view.inspectorVisible ? 700 : 1000;
      return { left: 0, top: 0, right: width, bottom: 600, width, height: 600, x: 0, y: 0, toJSON: () => ({}) };
    };
    const area = document.createElement('div');
    area.append(cell);
    editor.core.runtime.canvasArea.current = area;
    // A canvas that is still loading has no live stage; its placeholder holds the cell.
    editor.core.runtime.stage.current = placeholder ? null : cell;
  }

  it.each([
    ['fits the canvas narrowed by the properties column the plan shows', false, 'live', [{ op: 'view.set', inspectorVisible: true }, { op: 'view.fit' }], { width: 700, height: 600 }],
    ['fits the canvas widened by the properties column the plan hides', true, 'live', [{ op: 'view.set', inspectorVisible: false }, { op: 'view.fit' }], { width: 1000, height: 600 }],
    ['fits the cell of a canvas that is still loading, not the default size', true, 'loading', [{ op: 'view.fit' }], { width: 700, height: 600 }],
    ['keeps a size the plan gives', false, 'live', [{ op: 'view.set', inspectorVisible: true }, { op: 'view.fit', width: 500, height: 400 }], { width: 500, height: 400 }],
  ] as const)('%s', async (_name, inspectorVisible, canvas, actions, size) => {
    const editor = await automated({ project: project({ name: 'Flow', nodes: [task('a', {}, { position: { x: 0, y: 0 } }), task('b', {}, { position: { x: 900, y: 0 } })] }) });
    editor.core.setView({ inspectorVisible });
    stageCell(editor, canvas === 'loading');
    const reply = await editor.handle(plan(...actions));
    const expected = fitView(editor.core.derived().graph, size);
    expect(reply.ok && reply.results.at(-1)).toEqual({ op: 'view.fit', value: expected });
    expect(editor.core.derived().graph.viewport).toEqual(expected);
  });

  it('makes a plan run again for the shown canvas one undo step, counted once', async () => {
    const editor = await automated();
    editor.core.setView({ inspectorVisible: false });
    stageCell(editor);
    const feature = vi.spyOn(telemetryRecorder, 'feature');
    const reply = await editor.handle(plan({ op: 'node.create', id: 'n1', at: { x: 600, y: 0 } }, { op: 'view.set', inspectorVisible: true }, { op: 'view.fit' }));
    expect(reply).toMatchObject({ ok: true, results: [{ value: { id: 'n1' } }, {}, { value: fitView(editor.core.derived().graph, { width: 700, height: 600 }) }] });
    expect(editor.core.get().view.inspectorVisible).toBe(true);
    expect(feature.mock.calls.filter(([name]) => name === 'automation')).toHaveLength(1);
    feature.mockRestore();
    editor.core.undoRedo('undo');
    expect(editor.core.get().document.project.nodes.map((node) => node.id)).toEqual(['a']);
  });
});

describe('file operations', () => {
  const document = project({ name: 'Opened', nodes: [task('x')] });

  it('open a document to a path, labelled opened; a later save writes to that path', async () => {
    const editor = await automated({ source: '未打开项目' });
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
    const editor = await automated();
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
    const editor = await automated({ source: '新项目' });
    const before = editor.core.get().document;
    const reply = await editor.handle({ file });
    expect(reply).toEqual({ ok: false, version: 1, code: 'FILE_ERROR', message });
    expect(editor.core.get()).toMatchObject({ document: before, fileState: '新项目', fileOperation: false });
  });

  it('fail save-templates while no project is open', async () => {
    const reply = await (await automated({ source: '未打开项目' })).handle({ file: { op: 'save-templates', ids: ['a'] } });
    expect(reply).toEqual({ ok: false, version: 1, code: 'FILE_ERROR', message: 'Create or open a project first.' });
  });

  it('hold the file-operation flag while a save runs', async () => {
    const editor = await automated({ target: DESKTOP });
    let flagged: boolean | undefined;
    editor.env.files.saveLocalProject.mockImplementation(async () => {
      flagged = editor.core.get().fileOperation;
    });
    await editor.handle({ file: { op: 'save' } });
    expect(flagged).toBe(true);
    expect(editor.core.get().fileOperation).toBe(false);
  });

  describe('a document whose presets differ from the local library', () => {
    const LIBRARY = { 'tool.json': nodeText('tool', 'Tool', { color: '#ee8ba4', inputs: [{ id: 'in', name: 'In', type: 'int' }] }) };
    const differing = project({
      name: 'Presets',
      nodes: [task('n', { title: 'Tool', templateId: 'tool', inputs: [{ id: 'x', name: 'Other', type: 'int' }] }), task('s', { outputs: [{ id: 'o', name: 'o', type: 'int' }] })],
      edges: [{ id: 'w', source: 's', sourceHandle: 'o', target: 'n', targetHandle: 'x', arrow: 'forward' }],
      templates: [template('tool', { title: 'Tool', inputs: [{ id: 'x', name: 'Other', type: 'int' }] })],
    });
    const open = (templateConflicts?: string) => ({ file: { op: 'open', path: '/data/p.kelvaris', document: differing, ...(templateConflicts ? { templateConflicts } : {}) } });

    it('refuses to open without a choice, naming them in the interface language', async () => {
      const editor = await automated({}, LIBRARY);
      const before = editor.core.get().document;
      expect(await editor.handle(open())).toEqual({ ok: false, version: 1, code: 'TEMPLATE_CONFLICT', message: 'Preset definitions differ: Tool' });
      expect(editor.core.get()).toMatchObject({ document: before, fileOperation: false });
    });

    it('keeps the presets of the document with "project"', async () => {
      const editor = await automated({}, LIBRARY);
      expect((await editor.handle(open('project'))).ok).toBe(true);
      expect(editor.core.get().document.project.templates[0].color).not.toBe('#ee8ba4');
      expect(editor.core.get()).toMatchObject({ fileState: '已打开', fileTarget: { path: '/data/p.kelvaris' } });
    });

    it('rebuilds the instances from the library with "local", dropping wires that no longer fit, and counts as unsaved', async () => {
      const editor = await automated({}, LIBRARY);
      expect((await editor.handle(open('local'))).ok).toBe(true);
      const opened = editor.core.get().document.project;
      expect(opened.templates[0].color).toBe('#ee8ba4');
      expect(opened.edges).toEqual([]);
      expect(editor.dirty()).toBe(true);
    });

    it('fails a plan loading it without a choice, untranslated', async () => {
      const editor = await automated({}, LIBRARY);
      expect(await editor.handle({ actions: [{ op: 'project.load', document: differing }] })).toMatchObject({
        ok: false,
        code: 'TEMPLATE_CONFLICT',
        message: '预定义节点定义不同：Tool',
        index: 0,
      });
    });
  });

  it('save presets to the local library and answer how many were written', async () => {
    const editor = await automated({ project: project({ name: 'Mine', templates: [template('p1', { title: 'First' }), template('p2', { title: 'Second' })] }) });
    const reply = await editor.handle({ file: { op: 'save-templates', ids: ['p1', 'p2'] } });
    expect(reply).toEqual({ ok: true, version: 1, changed: false, results: [{ op: 'library.persist', value: { saved: 2 } }] });
    expect((await editor.store.scan()).files.map((file) => file.path).sort()).toEqual(['p1.json', 'p2.json']);
    expect(await editor.handle({ file: { op: 'save-templates', ids: ['p1'] } })).toMatchObject({ results: [{ value: { saved: 0 } }] });
  });

  it('lend a plan run while no project is open the start project with the local library merged in', async () => {
    const editor = await automated({ project: project({ name: '' }), source: '未打开项目' }, { 'kept.json': nodeText('kept', 'Kept') });
    const reply = await editor.handle(plan({ op: 'library.list' }, { op: 'project.new', name: 'With library' }));
    expect(reply).toMatchObject({ ok: true, results: [{ value: { templates: [{ id: 'kept' }] } }, {}] });
    expect(editor.core.get().document.project.templates.map((preset) => preset.id)).toEqual(['kept']);
  });
});
