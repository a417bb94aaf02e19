import { describe, expect, it, vi } from 'vitest';
import type { CloudProjectSummary, CloudSession, OpenedCloudProject } from '../../cloud';
import type { LibraryController } from '../../library';
import { project, task } from '../../model/fixtures.testing';
import { DESKTOP, deferred } from '../actions/actions.testing';
import { controllerFor } from '../controller/controller.testing';
import { createCloudSession, type CloudSessionEnvironment } from './cloudSession';
import { cloudSummary, fakeSession } from './cloud.testing';

function opened(name: string, fields: Partial<OpenedCloudProject> = {}): OpenedCloudProject {
  const summary = cloudSummary({ id: `00000000-0000-4000-8000-${name.padStart(12, '0').slice(-12)}`, name });
  return { project: summary, document: project({ name, nodes: [task('c')] }), removedInputEdges: 0, ...fields };
}

/** An editor with a dirty local project on disk, its cloud session over fakes. */
function setup({ desktop = false } = {}) {
  const controller = controllerFor(project({ name: 'Local', nodes: [task('a')] }), { source: '已打开' });
  const { core } = controller;
  core.set({ fileTarget: DESKTOP });
  core.updateProject((p) => ({ ...p, name: 'Local edited' }));
  const library = {
    connect: vi.fn(async () => ({})),
    disconnect: vi.fn(async () => undefined),
    replaceStore: vi.fn(async () => undefined),
  };
  const env: CloudSessionEnvironment = {
    desktop,
    cloudLogout: vi.fn(async () => undefined),
    saveCloudProject: vi.fn(async (_session, saved) => cloudSummary({ name: saved.name })),
    openCloudProject: vi.fn(),
    rememberRecent: vi.fn(),
    forgetRecent: vi.fn(),
    saveDraft: vi.fn(),
    nextFrame: (run) => run(),
  };
  const resolveTemplateConflicts = vi.fn(async (p) => ({ project: p }) as { project: typeof p; removedEdges?: number } | null);
  const cloud = createCloudSession(
    core,
    { cloud: library as unknown as LibraryController, resolveTemplateConflicts },
    { project: project({ name: 'Start' }), source: '示例项目' },
    env,
  );
  const session = fakeSession();
  core.set({ session });
  const name = () => core.get().document.project.name;
  return { controller, core, cloud, env, library, session, name, resolveTemplateConflicts };
}

describe('cloud projects and the local document they replace', () => {
  it('brings the local project back at sign-out, with its history, label and target, after two cloud projects', async () => {
    const { core, cloud, env, name } = setup();
    await cloud.openCloudDocument(opened('One'));
    expect(core.get()).toMatchObject({ fileState: '已打开云端项目', fileTarget: null, cloudProject: { name: 'One' } });
    expect(core.derived().dirty).toBe(false);
    // The snapshot is stored as a draft at once, dirty as it was.
    expect(env.saveDraft).toHaveBeenCalledWith(expect.objectContaining({ name: 'Local edited' }), true);

    await cloud.openCloudDocument(opened('Two'));
    expect(name()).toBe('Two');
    expect(env.saveDraft).toHaveBeenCalledTimes(1);

    await cloud.signOut(core.get().session!);
    expect(core.get()).toMatchObject({ fileState: '已打开', fileTarget: DESKTOP, cloudProject: null, session: null, notification: { message: '已退出登录。' } });
    expect(name()).toBe('Local edited');
    expect(core.derived().dirty).toBe(true);
    core.undoRedo('undo');
    expect(name()).toBe('Local');
    expect(core.derived().dirty).toBe(false);
  });

  it('keeps a project that was saved locally meanwhile, and falls back to the start workspace without a snapshot', async () => {
    const { core, cloud, name } = setup();
    await cloud.openCloudDocument(opened('One'));
    // A local Save as installs nothing but forgets the cloud project and the snapshot.
    core.set({ cloudProject: null, preCloudSnapshot: null, fileTarget: DESKTOP, fileState: '已保存' });
    cloud.endCloudSession();
    expect(name()).toBe('One');

    core.set({ session: fakeSession(), cloudProject: cloudSummary() });
    cloud.endCloudSession();
    expect(core.get()).toMatchObject({ fileState: '示例项目', cloudProject: null });
    expect(name()).toBe('Start');
  });

  it('opens as unsaved after replaced templates or dropped wires, and stops when the conflict prompt is cancelled', async () => {
    const { core, cloud, resolveTemplateConflicts } = setup();
    resolveTemplateConflicts.mockResolvedValueOnce(null);
    await cloud.openCloudDocument(opened('One'));
    expect(core.get()).toMatchObject({ cloudProject: null, preCloudSnapshot: null, fileState: '已打开' });

    await cloud.openCloudDocument(opened('Two', { removedInputEdges: 2 }));
    expect(core.derived().dirty).toBe(true);
    expect(core.get().notification?.message).toMatch(/^Cloud project opened |^已打开云端项目 /);
  });

  it('remembers cloud projects in the recent list on the desktop only, and forgets a deleted one', async () => {
    const desk = setup({ desktop: true });
    await desk.cloud.openCloudDocument(opened('One'));
    expect(desk.env.rememberRecent).toHaveBeenCalledWith({ kind: 'cloud', target: desk.core.get().cloudProject!.id, name: 'One' }, desk.session);
    desk.cloud.forgetDeletedCloudProject(desk.core.get().cloudProject!.id);
    expect(desk.env.forgetRecent).toHaveBeenCalledWith(desk.core.get().cloudProject!.id, desk.session);
    // The open project is marked deleted and unsaved; its summary stays for the next save's refusal.
    expect(desk.core.get()).toMatchObject({ fileState: '云端项目已删除', cloudProject: { name: 'One' } });
    expect(desk.core.derived().dirty).toBe(true);

    const web = setup();
    await web.cloud.openCloudDocument(opened('One'));
    web.cloud.forgetDeletedCloudProject('another');
    expect(web.env.rememberRecent).not.toHaveBeenCalled();
    expect(web.core.get().fileState).toBe('已打开云端项目');
  });
});

describe('cloud Save as', () => {
  it('renames as an undo step of its own and counts as saved', async () => {
    const { core, cloud, env, name } = setup();
    await cloud.saveAsCloudProject(core.get().session!, 'In the cloud');
    expect(env.saveCloudProject).toHaveBeenCalledWith(core.get().session, expect.objectContaining({ name: 'In the cloud' }));
    expect(core.get()).toMatchObject({ fileState: '已云端保存', fileTarget: null, cloudProject: { name: 'In the cloud' }, notification: { message: '已另存为云端项目' } });
    expect(core.derived().dirty).toBe(false);
    core.undoRedo('undo');
    expect(name()).toBe('Local edited');
    expect(core.derived().dirty).toBe(true);
    // The local document before the save comes back at sign-out.
    cloud.endCloudSession();
    expect(core.get()).toMatchObject({ fileState: '已打开', fileTarget: DESKTOP });
  });

  it.each([
    ['a new name', 'Renamed'],
    ['the same name', 'Local edited'],
  ])('keeps edits made during the save unsaved, with %s', async (_case, newName) => {
    const { core, cloud, env } = setup();
    const reply = deferred<CloudProjectSummary>();
    vi.mocked(env.saveCloudProject).mockReturnValue(reply.promise);
    const saving = cloud.saveAsCloudProject(core.get().session!, newName);
    core.updateActiveGraph((graph) => ({ ...graph, nodes: [...graph.nodes, task('during')] }));
    reply.resolve(cloudSummary({ name: newName }));
    await saving;
    expect(core.derived().dirty).toBe(true);
    if (newName === 'Local edited') {
      // Undoing the edit made during the save comes back to what was saved.
      core.undoRedo('undo');
      expect(core.derived().dirty).toBe(false);
    }
  });

  it.each([
    ['a cloud Save as', (cloud: ReturnType<typeof setup>['cloud'], session: CloudSession) => cloud.saveAsCloudProject(session, 'Up')],
    ['a save over the open cloud project', (cloud: ReturnType<typeof setup>['cloud'], session: CloudSession) => cloud.access.saveProject(session, project({ name: 'Up' }), cloudSummary())],
  ])('counts %s as under way until it has an answer, failed or not', async (_case, save) => {
    const { cloud, env, session } = setup();
    for (const outcome of ['resolve', 'reject'] as const) {
      const reply = deferred<CloudProjectSummary>();
      vi.mocked(env.saveCloudProject).mockReturnValue(reply.promise);
      const saving = save(cloud, session).catch(() => undefined);
      expect(cloud.saves.underWay()).toBe(true);
      if (outcome === 'resolve') reply.resolve(cloudSummary({ name: 'Up' }));
      else reply.reject(new Error('offline'));
      await saving;
      expect(cloud.saves.underWay()).toBe(false);
    }
  });

  it('changes nothing when the save fails', async () => {
    const { core, cloud, env } = setup();
    vi.mocked(env.saveCloudProject).mockRejectedValue(new Error('已达到云端项目数量上限。请删除一个云端项目或联系管理员调整上限。'));
    core.set({ cloudDialog: 'save-as' });
    await expect(cloud.saveAsCloudProject(core.get().session!, 'X')).rejects.toThrow('已达到');
    expect(core.get()).toMatchObject({ cloudProject: null, preCloudSnapshot: null, cloudDialog: 'save-as', fileTarget: DESKTOP });
  });
});

describe('the session', () => {
  it('signs in with the cloud library, advising a first-time regular user, and stays on the Save as form', async () => {
    const { core, cloud, library } = setup();
    core.set({ session: null, cloudDialog: 'projects' });
    await cloud.handleSignedIn(fakeSession('user'), true);
    expect(library.connect).toHaveBeenCalledTimes(1);
    expect(core.get()).toMatchObject({ cloudDialog: null, firstSignInAdvice: true });

    core.set({ session: null, cloudDialog: 'save-as' });
    await cloud.handleSignedIn(fakeSession('admin'), true);
    expect(core.get()).toMatchObject({ cloudDialog: 'save-as', firstSignInAdvice: false, session: { user: { role: 'admin' } } });
  });

  it('stays signed out when the saved library cannot be read', async () => {
    const { core, cloud, library } = setup();
    core.set({ session: null, cloudDialog: 'projects' });
    library.connect.mockRejectedValue(new Error('请更新云端服务端以支持项目内嵌节点库。'));
    await expect(cloud.handleSignedIn(fakeSession(), false)).rejects.toThrow(/^(Could not download the cloud presets\.|下载云端预定义节点失败。) /);
    expect(core.get()).toMatchObject({ session: null, cloudDialog: 'projects' });
  });

  it('ends the session in the editor when the server cannot sign out, and says so', async () => {
    const { core, cloud, env, library } = setup();
    vi.mocked(env.cloudLogout).mockRejectedValue(new Error('无法连接到服务器 x。请检查地址和服务器状态。'));
    core.set({ firstSignInAdvice: true, management: 'account' });
    await cloud.signOut(core.get().session!);
    expect(library.disconnect).toHaveBeenCalled();
    expect(core.get()).toMatchObject({ session: null, management: null, firstSignInAdvice: false, notification: { error: true } });
    expect(core.get().notification?.message).toMatch(/^(Signed out of this client\.|已从客户端退出。) /);
  });

  it('takes a renewed session and a changed own account, and ends it after an own password change', async () => {
    const { core, cloud, library, session, name } = setup();
    await cloud.openCloudDocument(opened('One'));
    const renewed = { ...session, token: 'e'.repeat(64) };
    core.set({ firstSignInAdvice: true });
    await cloud.renewSession(renewed);
    expect(library.replaceStore).toHaveBeenCalledTimes(1);
    expect(core.get()).toMatchObject({ session: renewed, firstSignInAdvice: false });

    cloud.accountChanged({ ...session.user, username: 'ann2' }, false);
    expect(core.get().session?.user.username).toBe('ann2');
    cloud.accountChanged(session.user, true);
    expect(core.get().session).toBeNull();
    expect(name()).toBe('Local edited');
  });
});
