// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { currentLanguage, setLanguage } from '../../i18n';
import type { NodeChange } from '@xyflow/react';
import { locationKey } from '../../editing/locations';
import type { GraphNode, TaskNode } from '../../model/records';
import { frame, port, project, task, wire } from '../../model/fixtures.testing';
import { nodeSize } from '../../model/size';
import { deriveEditor } from '../state/derived';
import { PACKED } from '../state/state.testing';
import { attachFakeCanvas, controllerFor } from './controller.testing';
import type { EditorController } from './useEditorController';
import { saveWorkspaceDraft, WORKSPACE_DRAFT_KEY } from '../../files/workspaceDraft';
import type { FileStateLabel } from '../../files/fileState';
import { cloudSummary } from '../cloud/cloud.testing';

afterEach(() => vi.useRealTimers());

const selected = { selected: true };

function editable() {
  return project({
    name: 'Edit',
    customColors: ['#123456'],
    nodes: [
      task('a', { title: 'A', outputs: [port('out', 'out', 'list')] }, { ...selected, position: { x: 100, y: 100 } }),
      task('b', { title: 'B', inputs: [port('in', 'in', 'list')] }, { position: { x: 400, y: 100 } }),
      task('packed', { title: 'Packed', subgraph: { nodes: [task('inlet', { boundary: 'input' }), task('outlet', { boundary: 'output' })], edges: [] } }),
    ],
    edges: [wire('w', 'a', 'out', 'b', 'in')],
  });
}

const nodeIds = (nodes: readonly GraphNode[]) => nodes.map((node) => node.id);

describe('what the view shows', () => {
  it('is worked out once per state and language, for the view and the handlers alike', () => {
    const { core, callbacks } = controllerFor(editable());
    const initial = currentLanguage();
    try {
      const state = core.get();
      const first = core.derived(state);
      expect(core.derived()).toBe(first);
      expect(first).toEqual(deriveEditor(state));
      callbacks.onNodesChange([{ type: 'select', id: 'b', selected: true }]);
      const next = core.derived();
      expect(next).not.toBe(first);
      expect(next).toEqual(deriveEditor(core.get()));
      // Tab titles are texts of the language: another language works them out again.
      setLanguage(initial === 'en' ? 'zh-CN' : 'en');
      const translated = core.derived();
      expect(translated).not.toBe(next);
      expect(translated.tabs).toEqual(deriveEditor(core.get()).tabs);
      expect(translated.tabs.open[0].title).not.toBe(next.tabs.open[0].title);
    } finally {
      setLanguage(initial);
    }
  });
});

describe('gestures and undo', () => {
  it('turns one drag of many steps into one undo step', () => {
    const controller = controllerFor(editable());
    const { callbacks, core } = controller;
    callbacks.onDragStart(false);
    for (let x = 101; x <= 110; x += 1) callbacks.onNodesChange([{ type: 'position', id: 'a', position: { x, y: 100 }, dragging: true }]);
    callbacks.onDragStop(false, new Set(['a']));
    expect(core.get().document.history.undo).toHaveLength(1);
    core.undoRedo('undo');
    expect(core.derived().graph.nodes[0].position).toEqual({ x: 100, y: 100 });
  });

  it('ends a drag whose drop never came and refits without an undo step', () => {
    vi.useFakeTimers();
    const controller = controllerFor(project({ nodes: [frame('f'), task('t', {}, { parentId: 'f', position: { x: 24, y: 46 } })] }));
    const { callbacks, core } = controller;
    callbacks.onDragStart(true);
    callbacks.onNodesChange([{ type: 'position', id: 't', position: { x: 200, y: 46 }, dragging: false }]);
    expect(core.busy().drag).toBe(true);
    const steps = core.get().document.history.undo.length;
    vi.runAllTimers();
    expect(core.busy().drag).toBe(false);
    expect(core.get().document.history.undo).toHaveLength(steps);
    // The frame moved to wrap its member again.
    expect(core.derived().graph.nodes[0].position.x).toBe(176);
  });

  it('merges every edit during a slider or resize press', () => {
    const { core } = controllerFor(editable());
    core.runtime.resize = { pointer: 1, group: {} };
    for (const opacity of [0.9, 0.8, 0.7]) core.updateActiveGraph((graph) => ({ ...graph, nodes: graph.nodes.map((n) => (n.id === 'a' && n.type === 'task' ? { ...n, data: { ...n.data, opacity } } : n)) }));
    expect(core.get().document.history.undo).toHaveLength(1);
    // While the press lasts, undo is blocked.
    core.undoRedo('undo');
    expect(core.get().document.history.undo).toHaveLength(1);
    core.runtime.resize = null;
    core.undoRedo('undo');
    expect(core.get().document.history.undo).toHaveLength(0);
  });

  it('blocks undo during a file operation', () => {
    const { core } = controllerFor(editable());
    core.updateProject((p) => ({ ...p, name: 'x' }));
    core.set({ fileOperation: true });
    core.undoRedo('undo');
    expect(core.get().document.project.name).toBe('x');
  });

  it('keeps selection and viewport changes out of the history', () => {
    const { callbacks, core } = controllerFor(editable());
    callbacks.onNodesChange([{ type: 'select', id: 'b', selected: true } as NodeChange]);
    callbacks.onViewport({ x: 3, y: 4, zoom: 1.5 });
    callbacks.onSelectWires(new Set(['w']));
    expect(deriveEditor(core.get())).toMatchObject({ dirty: false, canUndo: false });
    expect(core.get().document.project.viewport).toEqual({ x: 3, y: 4, zoom: 1.5 });
  });
});

describe('adding and connecting', () => {
  it('places nodes added without a point at the centre, then right, then left', () => {
    const controller = controllerFor(project());
    attachFakeCanvas(controller);
    const definition = { ...task('t').data, id: 'template-t' };
    const placed: TaskNode[] = [];
    // The fake canvas measures nothing, so the graph's own nodes serve as obstacles.
    controller.core.runtime.instance = {
      ...controller.core.runtime.instance!,
      getNodes: () => controller.core.derived().graph.nodes,
      getNodesBounds: ([node]: [TaskNode]) => ({ ...node.position, width: 224, height: 74 }),
    } as never;
    for (let i = 0; i < 3; i += 1) placed.push(controller.adding.addNode(definition)!);
    const xs = placed.map((node) => node.position.x);
    expect(xs[1] - xs[0]).toBeGreaterThanOrEqual(224 + 32);
    expect(xs[0] - xs[2]).toBe(xs[1] - xs[0]);
    expect(placed[0].data.templateId).toBe('template-t');
  });

  it('inserts a dot where a wire is double-clicked, and undo restores the wire', () => {
    const controller = controllerFor(editable());
    attachFakeCanvas(controller);
    controller.callbacks.onInsertDot('w', { x: 250, y: 120 });
    const graph = controller.core.derived().graph;
    const dot = graph.nodes.find((node) => node.type === 'task' && node.data.kind === 'dot')!;
    expect(graph.edges.map((w) => [w.source, w.target])).toEqual([['a', dot.id], [dot.id, 'b']]);
    controller.core.undoRedo('undo');
    expect(controller.core.derived().graph.edges.map((w) => w.id)).toEqual(['w']);
  });

  it('stacks dropped definitions 28 px apart in one undo step', () => {
    const controller = controllerFor(project());
    attachFakeCanvas(controller);
    const tall = { ...task('t').data, id: 'template-tall', kind: 'comment' as const, commentSize: { width: 224, height: 300 } };
    const short = { ...task('s').data, id: 'template-short' };
    controller.adding.dropDefinitions([short, tall, short], { x: 300, y: 200 });
    const { graph } = controller.core.derived();
    expect(graph.nodes).toHaveLength(3);
    for (let i = 1; i < graph.nodes.length; i += 1) {
      const previous = graph.nodes[i - 1];
      const gap = graph.nodes[i].position.y - (previous.position.y + nodeSize(previous).height);
      expect(gap).toBe(28);
    }
    expect(graph.nodes.every((node) => node.position.x + nodeSize(node).width / 2 === 300)).toBe(true);
    expect(controller.core.get().document.history.undo).toHaveLength(1);
  });

  it('connects with the chosen arrow style', () => {
    const controller = controllerFor(
      project({ nodes: [task('b', { outputs: [port('out', 'out', 'list')] }), task('c', { inputs: [port('in', 'in', 'list')] })] }),
    );
    controller.core.setView({ wireArrow: 'both' });
    controller.callbacks.onConnect({ source: 'b', sourceHandle: 'out', target: 'c', targetHandle: 'in' });
    expect(controller.core.derived().graph.edges.at(-1)).toMatchObject({ source: 'b', target: 'c', arrow: 'both' });
  });

  it('refuses a duplicate port name with a notification', () => {
    const controller = controllerFor(project({ nodes: [task('n', { inputs: [port('p1', 'x'), port('p2', 'y')] })] }));
    controller.selection.changePort('n', 'inputs', 'p2', { name: 'x' });
    expect(controller.core.get().notification).toMatchObject({ error: true });
    expect(controller.core.get().document.history.undo).toHaveLength(0);
  });
});

describe('clipboard', () => {
  it('offsets pastes on their own canvas by 28 and then 56 px', () => {
    const controller = controllerFor(editable());
    attachFakeCanvas(controller);
    expect(controller.selection.copyOrCut(false)).toBe(true);
    controller.selection.pasteClipboard();
    controller.selection.pasteClipboard();
    const copies = controller.core.derived().graph.nodes.filter((node) => node.type === 'task' && node.data.title === 'A');
    expect(copies.map((node) => node.position)).toEqual([
      { x: 100, y: 100 },
      { x: 128, y: 128 },
      { x: 156, y: 156 },
    ]);
    expect(controller.core.get().notification?.message).toBe('已粘贴节点');
  });

  it('answers false with nothing to copy or paste', () => {
    const controller = controllerFor(project({ nodes: [task('a')] }));
    expect(controller.selection.copyOrCut(false)).toBe(false);
    expect(controller.selection.pasteClipboard()).toBe(false);
  });

  it('refuses to paste a cut packed node into its own nested canvas', () => {
    const controller = controllerFor(editable());
    controller.selection.selectOnly('packed');
    controller.selection.copyOrCut(true);
    controller.core.openNestedCanvas('packed');
    expect(controller.core.derived().activeKey).toBe(locationKey(PACKED));
    expect(controller.selection.pasteClipboard()).toBe(true);
    expect(controller.core.get().notification).toMatchObject({ message: '不能将剪切的节点粘贴到它自己的内部画布。', error: true });
    expect(controller.core.get().clipboard?.cutIds?.has('packed')).toBe(true);
  });

  it('clears a pending cut on Escape, then closes the side panel, then leaves full screen', async () => {
    const switchFullscreen = vi.fn(async () => undefined);
    const controller = controllerFor(editable(), { switchFullscreen });
    const { core, selection } = controller;
    core.setView({ panel: 'library', focus: true });
    selection.copyOrCut(true);
    expect(selection.escape()).toBe(false);
    expect(core.get()).toMatchObject({ clipboard: null, notification: null });
    selection.escape();
    expect(core.get().view.panel).toBeNull();
    selection.escape();
    await vi.waitFor(() => expect(core.get().view.focus).toBe(false), { timeout: 30_000 });
    expect(switchFullscreen).toHaveBeenCalledWith(false);
  });
});

describe('canvas commands', () => {
  it('groups the selection and packs two nodes', () => {
    const controller = controllerFor(editable());
    const { core, selection } = controller;
    core.updateActiveGraph((graph) => ({ ...graph, nodes: graph.nodes.map((n) => (n.id === 'b' ? { ...n, selected: true } : n)) }), false);
    selection.packSelected();
    expect(nodeIds(core.derived().graph.nodes)).not.toContain('a');
    selection.createGroup();
    expect(core.derived().graph.nodes.some((node) => node.type === 'frame')).toBe(true);
  });

  it('opens the nested canvas of a double-clicked packed node, and the inspector in the compact layout otherwise', () => {
    const controller = controllerFor(editable(), { compact: true });
    controller.callbacks.onInspect('packed');
    expect(controller.core.derived().activeKey).toBe(locationKey(PACKED));
    controller.core.selectCanvas({ path: [] });
    controller.callbacks.onInspect('b');
    expect(controller.core.get().view.panel).toBe('inspector');
    expect(controller.core.derived().selectedNodes.map((node) => node.id)).toEqual(['b']);
  });

  it('keeps the focus state and reports a failed full-screen switch', async () => {
    const controller = controllerFor(editable(), { switchFullscreen: async () => Promise.reject(new Error('denied')) });
    controller.callbacks.onFocus();
    await vi.waitFor(() => expect(controller.core.get().notification?.error).toBe(true), { timeout: 30_000 });
    expect(controller.core.get().notification?.message).toMatch(/denied$/);
    expect(controller.core.get().view.focus).toBe(false);
  });

  it('centres a search match once its canvas is ready', () => {
    const controller = controllerFor(editable());
    const match = {
      key: ':a:',
      location: { path: [] },
      canvasTitle: '',
      node: { id: 'b', title: 'B', color: '#fff' },
      text: 'B',
      offset: 0,
      length: 1,
    };
    controller.selection.jumpToMatch(match, 'name');
    expect(controller.core.derived().selectedNodes.map((node) => node.id)).toEqual(['b']);
    const canvas = attachFakeCanvas(controller);
    expect(canvas.setViewport).toHaveBeenCalledTimes(1);
    expect(controller.core.runtime.pendingReveal).toBeNull();
    expect(deriveEditor(controller.core.get()).dirty).toBe(false);
  });
});

describe('file commands', () => {
  it('asks before replacing an unsaved project and keeps its custom colours in the new one', () => {
    const controller = controllerFor(editable());
    const { core, files } = controller;
    core.updateProject((p) => ({ ...p, name: 'changed' }));
    files.runFileCommand('new');
    expect(core.get().pendingReplace).toEqual({ kind: 'new' });
    files.cancelReplace();
    expect(core.get().document.project.name).toBe('changed');
    files.runFileCommand('new');
    files.confirmReplace();
    expect(core.get()).toMatchObject({ fileState: '新项目', pendingReplace: null, fileOperation: false });
    expect(core.get().document.project).toMatchObject({ nodes: [], customColors: ['#123456'] });
    expect(deriveEditor(core.get()).dirty).toBe(false);
  });

  describe('with an unsaved draft in storage', () => {
    const recent = (kind: 'local' | 'cloud') => ({ kind, target: kind === 'local' ? '/p/x.kelvaris' : 'c1', name: 'X', openedAt: 1 });
    const hooks = () => ({ openLocalProject: vi.fn(async () => undefined), openRecentProject: vi.fn(async () => undefined) });
    type Setup = (controller: EditorController) => void;
    const noProject: [string, FileStateLabel, Setup] = ['no project', '未打开项目', () => undefined];
    // Opened while no local project was open: the snapshot to go back to is "no project".
    const cloudOverNoProject: [string, FileStateLabel, Setup] = ['a cloud project', '已打开云端项目', ({ core }) => core.set({ cloudProject: cloudSummary() })];
    const requests: [string, (files: EditorController['files']) => void, 'new' | 'open-local' | 'open-recent'][] = [
      ['New', (files) => files.runFileCommand('new'), 'new'],
      ['Open', (files) => files.chooseLocal('open'), 'open-local'],
      ['a local recent project', (files) => files.openRecent(recent('local')), 'open-recent'],
    ];
    const withDraft = (dirty: boolean) => {
      saveWorkspaceDraft(project({ name: 'Precious', nodes: [task('kept')] }), dirty);
      return localStorage.getItem(WORKSPACE_DRAFT_KEY);
    };
    afterEach(() => localStorage.clear());

    describe.each([noProject, cloudOverNoProject])('while %s is open', (_open, source, setUp) => {
      it.each(requests)('asks before %s replaces it; cancel keeps it, recoverable; continue proceeds', (_name, request, kind) => {
        const draft = withDraft(true);
        const controller = controllerFor(project({ name: '' }), { source, hooks: hooks() });
        setUp(controller);
        const { core, files } = controller;
        request(files);
        expect(core.get().pendingReplace).toMatchObject({ kind, replacesDraft: true });
        files.cancelReplace();
        expect(core.get()).toMatchObject({ pendingReplace: null, fileState: source });
        expect(localStorage.getItem(WORKSPACE_DRAFT_KEY)).toBe(draft);
        request(files);
        files.confirmReplace();
        expect(core.get().pendingReplace).toBeNull();
        if (kind === 'new') expect(core.get().fileState).toBe('新项目');
      });

      it('recovers the draft without asking about it', () => {
        withDraft(true);
        const controller = controllerFor(project({ name: '' }), { source });
        setUp(controller);
        controller.files.recoverDraft(project({ name: 'Precious' }), 0);
        expect(controller.core.get()).toMatchObject({ pendingReplace: null, fileState: '本地草稿' });
      });
    });

    it.each<[string, boolean, FileStateLabel, (files: EditorController['files']) => void]>([
      ['the draft is saved', false, '未打开项目', (files) => files.runFileCommand('new')],
      ['a cloud recent project is opened, which leaves the draft as it is', true, '未打开项目', (files) => files.openRecent(recent('cloud'))],
      ['the open local project is the one the draft holds', true, '已打开', (files) => files.runFileCommand('new')],
    ])('does not ask when %s', (_name, dirty, source, request) => {
      withDraft(dirty);
      const { core, files } = controllerFor(project({ name: 'Open' }), { source, hooks: hooks() });
      request(files);
      expect(core.get().pendingReplace).toBeNull();
    });
  });

  it('recovers a draft as unsaved with the dropped-wires notification', () => {
    const controller = controllerFor(project({ name: '' }), { source: '未打开项目' });
    controller.files.recoverDraft(project({ name: 'Draft', nodes: [task('x')] }), 2);
    const state = controller.core.get();
    expect(state.fileState).toBe('本地草稿');
    expect(deriveEditor(state)).toMatchObject({ dirty: true, hasProject: true });
    expect(state.notification?.message).toContain('2');
  });

  it('offers only the commands that can run', () => {
    expect(controllerFor().files.available()).toEqual(['new', 'settings', 'help']);
    const hooks = { saveProject: () => undefined, exportPng: () => undefined };
    expect(controllerFor(undefined, { hooks }).files.available()).toEqual(['new', 'settings', 'help', 'save', 'export-png']);
  });

  it('opens the settings and the help from the file menu', () => {
    const controller = controllerFor();
    controller.files.runFileCommand('settings');
    controller.files.runFileCommand('help');
    expect(controller.core.get()).toMatchObject({ settingsOpen: true, view: { help: true } });
  });
});
