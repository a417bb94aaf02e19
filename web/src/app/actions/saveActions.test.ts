// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasSnapshot } from '../../canvas/export';
import { capturePictures } from '../../canvas/export/pictureWait';
import type { FileCommands } from '../controller/fileCommands';
import { removePickers, watchDownloads } from '../../files/projectFiles.testing';
import { openLocalProject, openRecentLocalProject, saveLocalProject, saveLocalProjectAs } from '../../files/projectFilesTimed';
import { project, task } from '../../model/fixtures.testing';
import { serializeProject } from '../../model/write';
import { WORKSPACE_DRAFT_KEY, saveWorkspaceDraft } from '../../files/workspaceDraft';
import type { FileStateLabel } from '../../files/fileState';
import { attachFakeCanvas } from '../controller/controller.testing';
import { cloudSummary, fakeSession } from '../cloud/cloud.testing';
import { DESKTOP, deferred, editorWith, type Setup } from './actions.testing';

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

  it('asks where to save a project without a location, and the local answer picks a file', async () => {
    const { core, files, env, settled } = editorWith({ source: '新项目' });
    files.runFileCommand('save');
    expect(core.get().fileDialog).toBe('save-as');
    files.chooseLocal('save-as');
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
    core.set({ cloudProject: cloudSummary(), preCloudSnapshot: null });
    env.files.saveLocalProjectAs.mockResolvedValue(DESKTOP);
    edit('Copy');
    files.runFileCommand('save-as');
    // Save as always asks local or cloud first.
    expect(core.get().fileDialog).toBe('save-as');
    files.chooseLocal('save-as');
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

  describe('over an unsaved draft in storage', () => {
    /** The draft the editor would overwrite: unsaved local work, stored when the cloud project replaced it. */
    const withDraft = (dirty: boolean) => {
      saveWorkspaceDraft(project({ name: 'Local work', nodes: [task('aaa')] }), dirty);
      return localStorage.getItem(WORKSPACE_DRAFT_KEY);
    };
    afterEach(() => localStorage.clear());

    it('asks first while a cloud project is open; cancel saves nothing and keeps the draft, continue saves', async () => {
      const draft = withDraft(true);
      const { core, files, env, settled } = editorWith({ source: '已打开云端项目' });
      core.set({ cloudProject: cloudSummary(), session: fakeSession() });
      env.files.saveLocalProjectAs.mockResolvedValue(DESKTOP);
      files.runFileCommand('save-as');
      files.chooseLocal('save-as');
      expect(core.get().pendingReplace).toEqual({ kind: 'save-as-local', replacesDraft: true });
      files.cancelReplace();
      await settled();
      expect(env.files.saveLocalProjectAs).not.toHaveBeenCalled();
      expect(core.get()).toMatchObject({ pendingReplace: null, fileTarget: null, cloudProject: cloudSummary() });
      expect(localStorage.getItem(WORKSPACE_DRAFT_KEY)).toBe(draft);

      files.runFileCommand('save-as');
      files.chooseLocal('save-as');
      files.confirmReplace();
      await settled();
      expect(env.files.saveLocalProjectAs).toHaveBeenCalledTimes(1);
      expect(core.get()).toMatchObject({ fileState: '已保存', fileTarget: DESKTOP, cloudProject: null, pendingReplace: null });
    });

    it.each<[string, boolean, FileStateLabel, boolean]>([
      ['the draft is saved', false, '已打开云端项目', true],
      ['the open local project is the one the draft holds', true, '已打开', false],
    ])('saves without asking when %s', async (_name, dirty, source, cloud) => {
      withDraft(dirty);
      const { core, files, env, settled } = editorWith({ source });
      if (cloud) core.set({ cloudProject: cloudSummary(), session: fakeSession() });
      env.files.saveLocalProjectAs.mockResolvedValue(DESKTOP);
      files.chooseLocal('save-as');
      expect(core.get().pendingReplace).toBeNull();
      await settled();
      expect(env.files.saveLocalProjectAs).toHaveBeenCalledTimes(1);
    });

    it('neither asks nor saves while no project is open', () => {
      withDraft(true);
      const { core, files, env } = editorWith({ source: '未打开项目' });
      files.chooseLocal('save-as');
      expect(core.get()).toMatchObject({ pendingReplace: null, fileOperation: false });
      expect(env.files.saveLocalProjectAs).not.toHaveBeenCalled();
    });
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
    editor.files.chooseLocal('save-as');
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
  const snapshot = { bounds: { x: 0, y: 0, width: 10, height: 10 }, nodes: [] as CanvasSnapshot['nodes'] } as CanvasSnapshot;

  function exportingEditor(taken: CanvasSnapshot) {
    const order: string[] = [];
    const drawAllNodes = vi.fn(async () => {
      order.push('draw all');
      return () => order.push('restore');
    });
    const captureCanvas = vi.fn(() => {
      order.push('capture');
      return taken;
    });
    const editor = editorWith({ env: { drawAllNodes, captureCanvas } });
    attachFakeCanvas(editor.controller);
    return { ...editor, order };
  }

  it('opens the dialog with the captured canvas, every node drawn for the capture', async () => {
    const { core, files, order } = exportingEditor(snapshot);
    files.runFileCommand('export-png');
    await vi.waitFor(() => expect(core.get().fileDialog).toEqual({ snapshot, name: 'Flow - Main canvas' }), { timeout: 30_000 });
    await vi.waitFor(() => expect(order).toEqual(['draw all', 'capture', 'restore']));
  });

  it.each([
    ['the picture came', (live: HTMLElement) => live.firstElementChild!.setAttribute('data-picture', 'shown')],
    ['the dialog closed', (_live: HTMLElement, files: FileCommands) => files.runFileCommand('help')],
  ])('opens the dialog while a picture is still coming, and keeps every node drawn until %s', async (_case, end) => {
    // A card on the canvas still drawing its picture when the export runs.
    const live = document.createElement('div');
    live.innerHTML = '<div data-picture="loading"></div>';
    document.body.append(live);
    const element = live.cloneNode(true) as HTMLElement;
    const taken = { ...snapshot, nodes: [{ element, x: 0, y: 0, scroll: [], pictures: capturePictures(live) }] };
    const { core, files, order } = exportingEditor(taken);
    files.runFileCommand('export-png');
    await vi.waitFor(() => expect(core.get().fileDialog).toMatchObject({ snapshot: taken }), { timeout: 30_000 });
    await new Promise((done) => setTimeout(done, 300));
    expect(order).toEqual(['draw all', 'capture']);
    end(live, files);
    await vi.waitFor(() => expect(order).toEqual(['draw all', 'capture', 'restore']));
    live.remove();
  });

  it.each([
    ['nothing drawn', true],
    ['no canvas mounted', false],
  ])('shows an error and no dialog with %s', async (_case, mounted) => {
    const { controller, core, files } = editorWith({ env: { captureCanvas: () => undefined } });
    if (mounted) attachFakeCanvas(controller);
    files.runFileCommand('export-png');
    await vi.waitFor(() => expect(core.get().notification).toEqual({ message: '当前画布没有可导出的内容。', error: true }), { timeout: 30_000 });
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
    const session = fakeSession();
    core.set({ cloudProject: cloudSummary() });
    edit('Cloudy');
    files.runFileCommand('save');
    await settled();
    expect(core.get().notification).toEqual({ message: 'Sign in to the project\'s server to save.', error: true });
    expect(cloud.saveProject).not.toHaveBeenCalled();

    cloud.saveProject.mockResolvedValue(cloudSummary({ revision: 2 }));
    core.set({ session });
    files.runFileCommand('save');
    await settled();
    expect(cloud.saveProject).toHaveBeenCalledWith(session, expect.objectContaining({ name: 'Cloudy' }), cloudSummary());
    expect(core.get()).toMatchObject({ fileState: '已云端保存', cloudProject: { revision: 2 }, notification: { message: '云端项目已保存' } });
    expect(dirty()).toBe(false);
  });
});
