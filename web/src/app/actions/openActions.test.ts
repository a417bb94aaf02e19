// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { FILE_INPUT } from '../../files/projectFiles';
import { port, project, task, wire } from '../../model/fixtures.testing';
import type { ProjectDocument } from '../../model/records';
import { DESKTOP, editorWith, projectText } from './actions.testing';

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
