// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FILE_INPUT, type ProjectFileTarget } from '../../files/projectFiles';
import { removePickers, watchDownloads } from '../../files/projectFilesFakes';
import { openLocalProject, openRecentLocalProject, saveLocalProject, saveLocalProjectAs } from '../../files/projectFilesTimed';
import type { CanvasSnapshot } from '../../canvas/export';
import { port, project, task, wire } from '../../model/testFixtures';
import type { ProjectDocument } from '../../model/records';
import { serializeProject } from '../../model/write';
import { attachFakeCanvas, controllerFor } from '../commands/testController';
import type { FileStateLabel } from '../state/fileState';
import type { ProjectActionEnvironment } from './environment';
import { createProjectActions, type ProjectActions } from './projectActions';

const DESKTOP: ProjectFileTarget = { kind: 'desktop', path: '/work/flow.kelvaris' };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** Fakes of everything; `files` are always the fakes, whatever the overrides hold. */
function fakeEnvironment({ files: _files, ...overrides }: Partial<ProjectActionEnvironment> = {}) {
  const files = {
    openLocalProject: vi.fn<ProjectActionEnvironment['files']['openLocalProject']>(async () => null),
    openRecentLocalProject: vi.fn<ProjectActionEnvironment['files']['openRecentLocalProject']>(),
    saveLocalProject: vi.fn<ProjectActionEnvironment['files']['saveLocalProject']>(async () => undefined),
    saveLocalProjectAs: vi.fn<ProjectActionEnvironment['files']['saveLocalProjectAs']>(async () => null),
  };
  return {
    files,
    rememberRecent: vi.fn(),
    captureCanvas: vi.fn<ProjectActionEnvironment['captureCanvas']>(() => undefined),
    ...overrides,
  };
}

interface Setup {
  project?: ProjectDocument;
  source?: FileStateLabel;
  target?: ProjectFileTarget;
  env?: Partial<ProjectActionEnvironment>;
}

function editorWith({ project: start = project({ name: 'Flow', nodes: [task('a')] }), source = '已打开', target, env: overrides }: Setup = {}) {
  const env = fakeEnvironment(overrides);
  const used: ProjectActionEnvironment = overrides?.files ? { ...env, files: overrides.files } : env;
  let actions!: ProjectActions;
  const controller = controllerFor(start, {
    source,
    hooks: (core) => (actions = createProjectActions(core, used)).hooks,
  });
  if (target) controller.core.set({ fileTarget: target });
  const { core, files } = controller;
  const dirty = () => core.derived().dirty;
  const edit = (name: string) => core.updateProject((p) => ({ ...p, name }));
  /** Resolves once the running file operation has ended. */
  const settled = () => vi.waitFor(() => expect(core.get().fileOperation).toBe(false));
  return { controller, core, files, actions, env, dirty, edit, settled };
}

const projectText = (p: ProjectDocument) => serializeProject(p, true);

/** A file with two wires into one input port; reading keeps the last. */
function fileWithSurplusWire(): string {
  const file = JSON.parse(
    projectText(
      project({
        name: 'Doubled',
        nodes: [task('a', { outputs: [port('o')] }), task('b', { outputs: [port('o')] }), task('c', { inputs: [port('i')] })],
        edges: [wire('w1', 'a', 'o', 'c', 'i')],
      }),
    ),
  );
  file.edges.push({ ...file.edges[0], id: 'w2', source: 'b' });
  return JSON.stringify(file);
}

describe('opening a local project', () => {
  it('installs a picked desktop file as saved, remembers it and says so', async () => {
    const { core, files, env, dirty, settled } = editorWith({ source: '新项目' });
    env.files.openLocalProject.mockResolvedValue({ contents: projectText(project({ name: 'Opened', nodes: [task('x')] })), target: DESKTOP });
    files.runFileCommand('open');
    await settled();
    expect(core.get()).toMatchObject({ fileState: '已打开', fileTarget: DESKTOP, notification: { message: 'Project opened' } });
    expect(core.get().document.project.name).toBe('Opened');
    expect(dirty()).toBe(false);
    expect(env.rememberRecent).toHaveBeenCalledWith({ kind: 'local', target: DESKTOP.path, name: 'Opened' });
  });

  it('installs a file whose input port had two wires as unsaved and names the dropped wire', async () => {
    const { core, files, env, dirty, settled } = editorWith();
    env.files.openLocalProject.mockResolvedValue({ contents: fileWithSurplusWire(), target: DESKTOP });
    files.runFileCommand('open');
    await settled();
    expect(core.derived().graph.edges.map((w) => w.id)).toEqual(['w2']);
    expect(dirty()).toBe(true);
    expect(core.get().notification?.message).toBe(
      'Project opened Kept the last connection for each input port and removed 1 extra connections.',
    );
  });

  it.each([
    ['an unreadable file', { contents: '{ not json', target: DESKTOP }, true],
    ['a cancelled picker', null, false],
  ])('leaves everything as it was after %s', async (_case, picked, reported) => {
    const { core, files, env, edit, dirty, settled } = editorWith({ target: DESKTOP });
    edit('Changed');
    env.files.openLocalProject.mockResolvedValue(picked);
    files.runFileCommand('open');
    files.confirmReplace();
    await settled();
    expect(core.get()).toMatchObject({ fileState: '已打开', fileTarget: DESKTOP, pendingReplace: null });
    expect(core.get().document.project.name).toBe('Changed');
    expect(dirty()).toBe(true);
    expect(core.get().notification?.error ?? false).toBe(reported);
  });

  it('asks before an unsaved project is replaced, and a cancel opens nothing', async () => {
    const { files, env, edit } = editorWith();
    edit('Changed');
    files.runFileCommand('open');
    files.cancelReplace();
    expect(env.files.openLocalProject).not.toHaveBeenCalled();
  });

  it('keeps the current project when the template conflict prompt is cancelled', async () => {
    const resolveTemplateConflicts = vi.fn(async () => null);
    const { core, files, env, edit, dirty, settled } = editorWith({ env: { resolveTemplateConflicts } });
    edit('Mine');
    env.files.openLocalProject.mockResolvedValue({ contents: projectText(project({ name: 'Theirs' })), target: DESKTOP });
    files.runFileCommand('open');
    files.confirmReplace();
    await settled();
    expect(resolveTemplateConflicts).toHaveBeenCalledWith(expect.objectContaining({ name: 'Theirs' }));
    expect(core.get()).toMatchObject({ fileState: '已打开', notification: null });
    expect(core.get().document.project.name).toBe('Mine');
    expect(dirty()).toBe(true);
  });

  it('counts a project whose templates were replaced as unsaved, even without removed wires', async () => {
    const resolveTemplateConflicts = vi.fn(async (p: ProjectDocument) => ({ project: { ...p, name: 'Replaced' }, removedEdges: 0 }));
    const { core, files, env, dirty, settled } = editorWith({ env: { resolveTemplateConflicts } });
    env.files.openLocalProject.mockResolvedValue({ contents: projectText(project()), target: DESKTOP });
    files.runFileCommand('open');
    await settled();
    expect(core.get().document.project.name).toBe('Replaced');
    expect(dirty()).toBe(true);
    expect(core.get().notification?.message).toBe('Replaced presets with library definitions');
  });

  it('opens through the file input where the browser has no picker, also the same file twice', async () => {
    const { core, files, env, actions, settled } = editorWith();
    const input = document.createElement('input');
    input.type = 'file';
    const click = vi.spyOn(input, 'click').mockImplementation(() => undefined);
    core.runtime.fileInput.current = input;
    env.files.openLocalProject.mockResolvedValue(FILE_INPUT);
    files.runFileCommand('open');
    await settled();
    expect(click).toHaveBeenCalledTimes(1);
    expect(core.get().fileState).toBe('已打开');

    const file = new File([projectText(project({ name: 'Picked' }))], 'picked.kelvaris');
    for (const name of ['First', 'Second']) {
      Object.defineProperty(input, 'files', { value: [file], configurable: true });
      actions.importProjectFile({ currentTarget: input });
      await settled();
      expect(core.get()).toMatchObject({ fileState: '已打开', fileTarget: { kind: 'read-only', name: 'picked.kelvaris' } });
      expect(core.get().document.project.name).toBe('Picked');
      // Renamed in between, so the second opening is visible.
      core.updateProject((p) => ({ ...p, name }));
    }
    expect(input.value).toBe('');
    expect(env.rememberRecent).not.toHaveBeenCalled();
  });
});

describe('opening a recent project', () => {
  it('reads a local entry by its path and installs it with its desktop target', async () => {
    const { core, files, env, settled } = editorWith({ source: '未打开项目' });
    env.files.openRecentLocalProject.mockResolvedValue({ contents: projectText(project({ name: 'Recent' })), target: DESKTOP });
    files.openRecent({ kind: 'local', target: DESKTOP.path, name: 'Recent', openedAt: 1 });
    await settled();
    expect(env.files.openRecentLocalProject).toHaveBeenCalledWith(DESKTOP.path);
    expect(core.get()).toMatchObject({ fileState: '已打开', fileTarget: DESKTOP });
    expect(env.rememberRecent).toHaveBeenCalledWith({ kind: 'local', target: DESKTOP.path, name: 'Recent' });
  });

  it('refuses a cloud entry without a session', async () => {
    const { core, files, settled } = editorWith();
    files.openRecent({ kind: 'cloud', target: 'p-1', name: 'Cloud', openedAt: 1 });
    await settled();
    expect(core.get().notification).toEqual({ message: 'Sign in to open the cloud project.', error: true });
  });

  it('reports a host failure with its text and keeps the project', async () => {
    const { core, files, env, settled } = editorWith();
    env.files.openRecentLocalProject.mockRejectedValue('无法定位项目文件：No such file or directory (os error 2)');
    files.openRecent({ kind: 'local', target: '/gone.kelvaris', name: 'Gone', openedAt: 1 });
    await settled();
    expect(core.get().notification).toMatchObject({ error: true, message: expect.stringMatching(/^Unable to locate project file: No such file/) });
    expect(core.get().document.project.name).toBe('Flow');
  });
});

describe('saving', () => {
  it('writes the project with the live viewport to its target and marks it saved', async () => {
    const { controller, core, files, env, edit, dirty, settled } = editorWith({ target: DESKTOP });
    attachFakeCanvas(controller, { x: 12, y: 34, zoom: 0.75 });
    edit('Edited');
    files.runFileCommand('save');
    await settled();
    const [target, written] = env.files.saveLocalProject.mock.calls[0];
    expect(target).toBe(DESKTOP);
    expect(written).toMatchObject({ name: 'Edited', viewport: { x: 12, y: 34, zoom: 0.75 } });
    // The viewport goes to the file only; the document keeps what it had.
    expect(core.get().document.project.viewport).toBeUndefined();
    expect(core.get()).toMatchObject({ fileState: '已保存', notification: { message: '本地项目已保存' } });
    expect(dirty()).toBe(false);
  });

  it('keeps edits made while the save runs unsaved, and ignores a second save meanwhile', async () => {
    const { core, files, env, edit, dirty, settled } = editorWith({ target: DESKTOP });
    const write = deferred<void>();
    env.files.saveLocalProject.mockReturnValue(write.promise);
    edit('Before');
    files.runFileCommand('save');
    expect(core.get().fileOperation).toBe(true);
    edit('During');
    files.runFileCommand('save');
    write.resolve();
    await settled();
    expect(env.files.saveLocalProject).toHaveBeenCalledTimes(1);
    expect(env.files.saveLocalProject.mock.calls[0][1].name).toBe('Before');
    expect(dirty()).toBe(true);
    // Undoing the later edit comes back to what was saved.
    core.undoRedo('undo');
    expect(dirty()).toBe(false);
  });

  it('reports a failed save and leaves label and unsaved state', async () => {
    const { core, files, env, edit, dirty, settled } = editorWith({ target: DESKTOP });
    env.files.saveLocalProject.mockRejectedValue('原项目路径不是可写文件。');
    edit('Edited');
    files.runFileCommand('save');
    await settled();
    expect(core.get()).toMatchObject({ fileState: '已打开', notification: { error: true } });
    expect(dirty()).toBe(true);
  });

  it('turns a save without a location into a local Save as', async () => {
    const { core, files, env, settled } = editorWith({ source: '新项目' });
    files.runFileCommand('save');
    await settled();
    expect(env.files.saveLocalProject).not.toHaveBeenCalled();
    expect(env.files.saveLocalProjectAs).toHaveBeenCalledTimes(1);
    // Cancelled: nothing changes and nothing is shown.
    expect(core.get()).toMatchObject({ fileState: '新项目', fileTarget: null, notification: null });
  });

  it('refuses to save with no project open', async () => {
    const { actions } = editorWith({ source: '未打开项目' });
    await expect(actions.saveCurrentProject()).rejects.toThrow('没有打开的项目。请先新建或打开项目。');
  });
});

describe('save as', () => {
  it('makes the chosen desktop file the target, forgets the cloud project and remembers the path', async () => {
    const { core, files, env, edit, dirty, settled } = editorWith({ source: '新项目' });
    core.set({ cloudProject: { id: 'c' }, preCloudSnapshot: null });
    env.files.saveLocalProjectAs.mockResolvedValue(DESKTOP);
    edit('Copy');
    files.runFileCommand('save-as');
    await settled();
    expect(core.get()).toMatchObject({
      fileState: '已保存',
      fileTarget: DESKTOP,
      cloudProject: null,
      notification: { message: '已另存为本地项目' },
    });
    expect(dirty()).toBe(false);
    expect(env.rememberRecent).toHaveBeenCalledWith({ kind: 'local', target: DESKTOP.path, name: 'Copy' });
  });

  it('is not offered while no project is open', () => {
    const { core, files, env } = editorWith({ source: '未打开项目' });
    files.runFileCommand('save-as');
    expect(env.files.saveLocalProjectAs).not.toHaveBeenCalled();
    expect(core.get().fileOperation).toBe(false);
  });
});

describe('in a browser without file pickers', () => {
  let downloads: ReturnType<typeof watchDownloads>;
  beforeEach(() => {
    removePickers();
    downloads = watchDownloads();
  });
  afterEach(() => downloads.restore());

  it('downloads a copy, labels it downloaded, and refuses the next save with the Save as advice', async () => {
    const files = { openLocalProject, openRecentLocalProject, saveLocalProject, saveLocalProjectAs };
    const editor = editorWith({ project: project({ name: 'Flow: a/b', nodes: [task('a')] }), source: '示例项目', env: { files } });
    editor.files.runFileCommand('save');
    await editor.settled();
    expect(downloads.downloads.map((d) => d.name)).toEqual(['Flow_ a_b.kelvaris']);
    expect(await downloads.downloads[0].blob?.text()).toBe(serializeProject(editor.core.get().document.project, true));
    expect(editor.core.get()).toMatchObject({ fileState: '已下载', notification: { message: '项目副本已下载' } });

    editor.edit('Later');
    editor.files.runFileCommand('save');
    await editor.settled();
    expect(editor.core.get().notification).toEqual({ message: 'Use Save as to save a copy of “Flow_ a_b.kelvaris” in this browser.', error: true });
    expect(editor.core.get().fileState).toBe('已下载');
    expect(editor.dirty()).toBe(true);
    expect(downloads.downloads).toHaveLength(1);
  });
});

describe('PNG export request', () => {
  const snapshot = { bounds: { x: 0, y: 0, width: 10, height: 10 } } as CanvasSnapshot;

  it('opens the dialog with the captured canvas, every node drawn for the capture', async () => {
    const order: string[] = [];
    const drawAllNodes = vi.fn(async () => {
      order.push('draw all');
      return () => order.push('restore');
    });
    const captureCanvas = vi.fn(() => {
      order.push('capture');
      return snapshot;
    });
    const { controller, core, files } = editorWith({ env: { drawAllNodes, captureCanvas } });
    attachFakeCanvas(controller);
    files.runFileCommand('export-png');
    await vi.waitFor(() => expect(core.get().fileDialog).toEqual({ snapshot, name: 'Flow - Main canvas' }));
    expect(order).toEqual(['draw all', 'capture', 'restore']);
  });

  it.each([
    ['nothing drawn', true],
    ['no canvas mounted', false],
  ])('shows an error and no dialog with %s', async (_case, mounted) => {
    const { controller, core, files } = editorWith({ env: { captureCanvas: () => undefined } });
    if (mounted) attachFakeCanvas(controller);
    files.runFileCommand('export-png');
    await vi.waitFor(() => expect(core.get().notification).toEqual({ message: '当前画布没有可导出的内容。', error: true }));
    expect(core.get().fileDialog).toBeNull();
  });
});

describe('with a cloud service', () => {
  function cloudEditor(setup: Setup = {}) {
    const cloud = { saveProject: vi.fn(), openRecent: vi.fn(), openDialog: vi.fn() };
    return { ...editorWith({ ...setup, env: { ...setup.env, cloud } }), cloud };
  }

  it('asks local or cloud before opening, and the local answer opens a file', async () => {
    const { core, files, env, cloud, settled } = cloudEditor();
    files.runFileCommand('open');
    expect(core.get().fileDialog).toBe('open');
    expect(env.files.openLocalProject).not.toHaveBeenCalled();
    files.chooseLocal('open');
    await settled();
    expect(core.get().fileDialog).toBeNull();
    expect(env.files.openLocalProject).toHaveBeenCalledTimes(1);
    files.runFileCommand('save-as');
    files.chooseCloud('save-as');
    expect(cloud.openDialog).toHaveBeenCalledWith('save-as');
    expect(core.get().fileDialog).toBeNull();
  });

  it('opens the Save as choice for a save without a location and writes nothing', () => {
    const { core, files, env } = cloudEditor({ source: '新项目' });
    files.runFileCommand('save');
    expect(core.get().fileDialog).toBe('save-as');
    expect(env.files.saveLocalProject).not.toHaveBeenCalled();
    expect(env.files.saveLocalProjectAs).not.toHaveBeenCalled();
  });

  it('saves an open cloud project to the cloud only with a session', async () => {
    const { core, files, cloud, edit, dirty, settled } = cloudEditor({ target: DESKTOP });
    core.set({ cloudProject: { id: 'c', revision: 1 } });
    edit('Cloudy');
    files.runFileCommand('save');
    await settled();
    expect(core.get().notification).toEqual({ message: 'Sign in to the project\'s server to save.', error: true });
    expect(cloud.saveProject).not.toHaveBeenCalled();

    cloud.saveProject.mockResolvedValue({ id: 'c', revision: 2 });
    core.set({ session: { token: 't' } });
    files.runFileCommand('save');
    await settled();
    expect(cloud.saveProject).toHaveBeenCalledWith({ token: 't' }, expect.objectContaining({ name: 'Cloudy' }), { id: 'c', revision: 1 });
    expect(core.get()).toMatchObject({ fileState: '已云端保存', cloudProject: { id: 'c', revision: 2 }, notification: { message: '云端项目已保存' } });
    expect(dirty()).toBe(false);
  });
});
