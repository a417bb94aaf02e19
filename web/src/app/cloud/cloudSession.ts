// The editor's cloud session: signing in and out, renewing the session after
// a password change, opening cloud projects and saving as one, and bringing
// back the local document the first cloud project replaced. The session lives
// in the editor's record only; nothing here stores it.
import {
  cloudLogout,
  openCloudProject,
  readSavedLibrary,
  saveCloudProject,
  writeSavedLibrary,
  type CloudSession,
  type CloudUser,
  type OpenedCloudProject,
} from '../../cloud';
import { forgetCloudRecentProject, rememberRecentProject } from '../../files/recentProjects';
import { saveWorkspaceDraft } from '../../files/workspaceDraft';
import { isDesktop } from '../../host';
import { translate } from '../../i18n';
import { cloudLibraryStore } from '../../library/stores/cloudStore';
import type { ProjectDocument } from '../../model/records';
import { openedMessage } from '../actions/actionTexts';
import type { CloudProjectAccess } from '../actions/environment';
import { beginSave, currentProjectForSaving } from '../actions/savedProject';
import type { EditorCore } from '../controller/editorCore';
import type { EditorLibrary } from '../controller/libraryCommands';
import { describeError, type Toast } from '../dialogs';
import { applyUpdate } from '../state/documentState';
import type { FileStateLabel } from '../../files/fileState';
import type { CloudDialogView, ManagementView } from '../state/rootState';
import { createCloudSaves, type CloudSaves } from './cloudSaves';

export const PRESETS_DOWNLOAD_FAILED_MESSAGE = '下载云端预定义节点失败。';

/** What the session reaches outside the editor; the defaults are the real ones. */
export interface CloudSessionEnvironment {
  desktop: boolean;
  cloudLogout(session: CloudSession): Promise<void>;
  saveCloudProject: typeof saveCloudProject;
  openCloudProject: typeof openCloudProject;
  rememberRecent: typeof rememberRecentProject;
  forgetRecent: typeof forgetCloudRecentProject;
  saveDraft: typeof saveWorkspaceDraft;
  /** Runs after the next frame has been drawn (the focus moves then). */
  nextFrame(run: () => void): void;
}

export const defaultCloudEnvironment = (): CloudSessionEnvironment => ({
  desktop: isDesktop,
  cloudLogout,
  saveCloudProject,
  openCloudProject,
  rememberRecent: rememberRecentProject,
  forgetRecent: forgetCloudRecentProject,
  saveDraft: saveWorkspaceDraft,
  nextFrame: (run) => requestAnimationFrame(() => run()),
});

/** The document a sign-out falls back to when no local document was kept. */
export interface StartWorkspace {
  project: ProjectDocument;
  source: FileStateLabel;
}

export interface CloudSessionControl {
  /** The header's account button, which takes the focus back after the cloud dialog or page. */
  accountButton: { current: HTMLButtonElement | null };
  /** The project actions' way to the cloud. */
  access: CloudProjectAccess;
  /** Cloud saves under way, which leaving the page would cut off. */
  saves: CloudSaves;
  openDialog(view: CloudDialogView): void;
  closeDialog(): void;
  openManagement(view: ManagementView): void;
  /** Leaves the management page. */
  closeManagement(): void;
  handleSignedIn(session: CloudSession, firstLogin: boolean): Promise<void>;
  renewSession(session: CloudSession): Promise<void>;
  endCloudSession(): void;
  signOut(session: CloudSession): Promise<void>;
  openCloudDocument(opened: OpenedCloudProject): Promise<void>;
  saveAsCloudProject(session: CloudSession, name: string): Promise<void>;
  forgetDeletedCloudProject(id: string): void;
  /** The management page changed the own account: a new password ends the session here. */
  accountChanged(user: CloudUser, passwordChanged: boolean): void;
  dismissAdvice(): void;
}

const savedLibraryEndpoints = { readSavedLibrary, writeSavedLibrary };

export function createCloudSession(
  core: EditorCore,
  library: Pick<EditorLibrary, 'cloud' | 'resolveTemplateConflicts'>,
  start: StartWorkspace,
  env: CloudSessionEnvironment = defaultCloudEnvironment(),
): CloudSessionControl {
  const accountButton: CloudSessionControl['accountButton'] = { current: null };
  const focusAccountButton = () => env.nextFrame(() => accountButton.current?.focus());
  const saves = createCloudSaves();

  /** Keeps the local document before the first cloud project of a series replaces it. */
  const takePreCloudSnapshot = () => {
    const state = core.get();
    if (state.cloudProject) return;
    const project = currentProjectForSaving(core);
    core.set({ preCloudSnapshot: { document: { ...state.document, project }, fileState: state.fileState, target: state.fileTarget } });
    const { hasProject, dirty } = core.derived();
    if (hasProject) env.saveDraft(project, dirty);
  };

  const endCloudSession = () => {
    void library.cloud.disconnect();
    const { cloudProject, preCloudSnapshot } = core.get();
    core.set({ cloudDialog: null, management: null, session: null, firstSignInAdvice: false });
    if (!cloudProject) return;
    if (preCloudSnapshot) {
      core.installLocalDocument(preCloudSnapshot.document.project, preCloudSnapshot.fileState, preCloudSnapshot.target);
      // The local project comes back with its own undo history and saved revision.
      core.set({ document: preCloudSnapshot.document });
    } else {
      core.installLocalDocument(start.project, start.source);
    }
    core.notify(null);
  };

  const openCloudDocument = async (opened: OpenedCloudProject) => {
    const resolved = await library.resolveTemplateConflicts(opened.document, library.cloud);
    if (!resolved) return;
    takePreCloudSnapshot();
    core.installProject(resolved.project, '已打开云端项目');
    const unsaved = resolved.removedEdges !== undefined || opened.removedInputEdges > 0;
    core.store.set((state) => ({
      ...state,
      document: unsaved ? { ...state.document, savedRevision: -1 } : state.document,
      clipboard: null,
      cloudProject: opened.project,
      fileTarget: null,
      cloudDialog: null,
    }));
    const { session } = core.get();
    if (env.desktop && session) env.rememberRecent({ kind: 'cloud', target: opened.project.id, name: opened.project.name }, session);
    core.notify({ message: openedMessage('已打开云端项目', resolved.removedEdges, opened.removedInputEdges) });
  };

  const control: CloudSessionControl = {
    accountButton,
    access: {
      saveProject: (session, project, current) => saves.track(env.saveCloudProject(session, project, current)),
      openRecent: async (session, id) => openCloudDocument(await env.openCloudProject(session, id)),
      openDialog: (view) => control.openDialog(view),
    },
    saves,
    openDialog(view) {
      core.set({ cloudDialog: view });
    },
    closeDialog() {
      core.set({ cloudDialog: null });
    },
    openManagement(view) {
      core.set({ management: view });
    },
    closeManagement() {
      core.set({ management: null });
      if (core.get().cloudDialog === null) focusAccountButton();
    },
    async handleSignedIn(session, firstLogin) {
      try {
        await library.cloud.connect(cloudLibraryStore(session, savedLibraryEndpoints));
      } catch (error) {
        throw new Error(`${translate(PRESETS_DOWNLOAD_FAILED_MESSAGE)} ${describeError(error)}`);
      }
      // Signed in from Save as, the dialog stays open on its form.
      const saveAs = core.get().cloudDialog === 'save-as';
      core.set({ session, firstSignInAdvice: firstLogin && session.user.role === 'user', cloudDialog: saveAs ? 'save-as' : null });
      if (!saveAs) focusAccountButton();
    },
    async renewSession(session) {
      await library.cloud.replaceStore(cloudLibraryStore(session, savedLibraryEndpoints));
      core.set({ session, firstSignInAdvice: false });
    },
    endCloudSession,
    async signOut(session) {
      let toast: Toast;
      try {
        await env.cloudLogout(session);
        toast = { message: '已退出登录。' };
      } catch (error) {
        // The editor signs out all the same; the server session ends by itself.
        toast = { message: `${translate('已从客户端退出。')} ${describeError(error)}`, error: true };
      }
      endCloudSession();
      core.notify(toast);
      focusAccountButton();
    },
    openCloudDocument,
    async saveAsCloudProject(session, name) {
      const { revision, project } = beginSave(core);
      const summary = await saves.track(env.saveCloudProject(session, { ...project, name }));
      takePreCloudSnapshot();
      core.store.set((state) => {
        let document = state.document;
        const renamed = name !== document.project.name;
        const untouched = document.history.revision === revision;
        // The new name is an undo step of its own.
        if (renamed) document = applyUpdate(document, (project) => ({ ...project, name }));
        const savedRevision = untouched ? document.history.revision : renamed ? -1 : revision;
        return {
          ...state,
          document: { ...document, savedRevision },
          cloudProject: summary,
          fileTarget: null,
          fileState: '已云端保存',
          cloudDialog: null,
        };
      });
      if (env.desktop) env.rememberRecent({ kind: 'cloud', target: summary.id, name: summary.name }, session);
      core.notify({ message: '已另存为云端项目' });
    },
    forgetDeletedCloudProject(id) {
      const { session, cloudProject } = core.get();
      if (env.desktop && session) env.forgetRecent(id, session);
      if (cloudProject?.id !== id) return;
      // The summary stays: a later save addresses the deleted project and shows the server's refusal.
      core.store.set((state) => ({ ...state, document: { ...state.document, savedRevision: -1 }, fileState: '云端项目已删除' }));
    },
    accountChanged(user, passwordChanged) {
      if (passwordChanged) {
        endCloudSession();
        return;
      }
      const { session } = core.get();
      if (session) core.set({ session: { ...session, user } });
    },
    dismissAdvice() {
      core.set({ firstSignInAdvice: false });
    },
  };
  return control;
}
