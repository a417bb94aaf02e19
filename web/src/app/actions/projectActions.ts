// The project actions behind the file menu and keys: opening (picker, recent
// list, file input), saving, Save as and the PNG export request. Each one
// that awaits runs under the file-operation flag, so only one runs at a time.
import type { ChangeEvent } from 'react';
import { locationTitle } from '../../editing/locations';
import { FILE_INPUT, type ProjectFileTarget } from '../../files/projectFiles';
import type { RecentProject } from '../../files/recentProjects';
import { parseProjectText } from '../../model/read';
import type { ProjectDocument } from '../../model/records';
import type { EditorCore } from '../controller/editorCore';
import { runFileOperation } from '../controller/fileOperation';
import type { FileActionHooks } from '../controller/fileCommands';
import { markSaved } from '../state/documentState';
import type { FileStateLabel } from '../../files/fileState';
import type { PngExportRequest, RootState } from '../state/rootState';
import { snapshotPictures } from '../../canvas/export/capture';
import { waitForPictures } from '../../canvas/export/pictureWait';
import { exportImageName, openedMessage } from './actionTexts';
import type { ProjectActionEnvironment } from './environment';
import { recordProjectScale } from '../../cloud/projectScale';
import { beginSave } from './savedProject';

export const NO_PROJECT_MESSAGE = '没有打开的项目。请先新建或打开项目。';
export const NO_SAVE_LOCATION_MESSAGE = '当前项目没有保存位置，请使用另存为。';
export const NOTHING_TO_EXPORT_MESSAGE = '当前画布没有可导出的内容。';
const CLOUD_SAVE_SIGN_IN_MESSAGE = '请登录项目所属的服务器后保存。';
const CLOUD_OPEN_SIGN_IN_MESSAGE = '请登录后打开云端项目。';

export interface ProjectActions {
  /** The bodies behind the file commands. */
  hooks: FileActionHooks;
  /** The hidden file input's change: opens the chosen file as a read-only project. */
  importProjectFile(event: Pick<ChangeEvent<HTMLInputElement>, 'currentTarget'>): void;
  /** Saves where the project came from; throws what went wrong (automation calls it too). */
  saveCurrentProject(): Promise<void>;
  openProjectText(text: string, target: ProjectFileTarget): Promise<void>;
  /** Installs a project read elsewhere as opened from the target (automation's "open"). */
  installOpenedProject(project: ProjectDocument, target: ProjectFileTarget, removedEdges?: number, removedInputEdges?: number): void;
}

export function createProjectActions(core: EditorCore, env: ProjectActionEnvironment): ProjectActions {
  /** Runs an action under the file-operation flag; ignored while another runs. */
  const underFileOperation = (work: () => Promise<void>) => runFileOperation(core, work);

  /**
   * Applies the outcome of a save that began at `revision` in install `mount`.
   * An install meanwhile means the save belonged to a document that is gone.
   */
  const finishSave = (mount: number, revision: number, patch: Partial<RootState>): void => {
    core.store.set((state) =>
      state.mount === mount ? { ...state, ...patch, document: markSaved(state.document, revision) } : state,
    );
  };

  const installOpenedProject = (project: ProjectDocument, target: ProjectFileTarget, removedEdges?: number, removedInputEdges = 0) => {
    core.installLocalDocument(project, '已打开', target);
    // Replaced templates or dropped wires: what is open differs from the file.
    if (removedEdges !== undefined || removedInputEdges > 0) {
      core.store.set((state) => ({ ...state, document: { ...state.document, savedRevision: -1 } }));
    }
    if (target.kind === 'desktop') env.rememberRecent({ kind: 'local', target: target.path, name: project.name });
    core.notify({ message: openedMessage('项目已打开', removedEdges, removedInputEdges) });
  };

  const openProjectText = async (text: string, target: ProjectFileTarget): Promise<void> => {
    let removedInputEdges = 0;
    const parsed = parseProjectText(text, {
      onRemovedInputEdges: (count) => {
        removedInputEdges = count;
      },
    });
    recordProjectScale(parsed, new TextEncoder().encode(text).byteLength);
    const resolved = env.resolveTemplateConflicts ? await env.resolveTemplateConflicts(parsed) : { project: parsed };
    if (!resolved) return;
    installOpenedProject(resolved.project, target, resolved.removedEdges, removedInputEdges);
  };

  const saveCurrentProject = async (): Promise<void> => {
    const { state: start, revision, project } = beginSave(core);
    if (!core.derived().hasProject) throw new Error(NO_PROJECT_MESSAGE);
    recordProjectScale(project);
    let label: FileStateLabel;
    let message: string;
    const patch: Partial<RootState> = {};
    if (start.cloudProject) {
      if (!start.session || !env.cloud) throw new Error(CLOUD_SAVE_SIGN_IN_MESSAGE);
      patch.cloudProject = await env.cloud.saveProject(start.session, project, start.cloudProject);
      label = '已云端保存';
      message = '云端项目已保存';
    } else if (start.fileTarget) {
      await env.files.saveLocalProject(start.fileTarget, project);
      label = '已保存';
      message = '本地项目已保存';
    } else {
      throw new Error(NO_SAVE_LOCATION_MESSAGE);
    }
    finishSave(start.mount, revision, { ...patch, fileState: label });
    core.notify({ message });
  };

  const saveAsLocal = async () => {
    const { state: start, revision, project } = beginSave(core);
    if (!core.derived().hasProject) return;
    recordProjectScale(project);
    const target = await env.files.saveLocalProjectAs(project);
    if (!target) return;
    const download = target.kind === 'read-only';
    finishSave(start.mount, revision, {
      fileTarget: target,
      cloudProject: null,
      preCloudSnapshot: null,
      fileState: download ? '已下载' : '已保存',
    });
    if (target.kind === 'desktop') env.rememberRecent({ kind: 'local', target: target.path, name: project.name });
    core.notify({ message: download ? '项目副本已下载' : '已另存为本地项目' });
  };

  /** Save as always asks first: a local file or the cloud. */
  const saveAsChoice = () => core.set({ fileDialog: 'save-as' });

  /**
   * Keeps every node drawn while the export dialog shows the snapshot, until
   * the pictures its cards were still drawing came (the render waits for any
   * still coming) or the dialog went.
   */
  const holdForPictures = (request: PngExportRequest, release: () => void) => {
    const gone = new AbortController();
    const unsubscribe = core.store.subscribe(() => {
      if (core.get().fileDialog !== request) gone.abort();
    });
    void waitForPictures(snapshotPictures(request.snapshot), { waitMs: Infinity, signal: gone.signal }).finally(() => {
      unsubscribe();
      release();
    });
  };

  const exportPng = async () => {
    const stage = core.runtime.stage.current;
    let snapshot;
    let release: (() => void) | undefined;
    if (stage && core.derived().active) {
      release = env.drawAllNodes ? await env.drawAllNodes() : undefined;
      try {
        snapshot = env.captureCanvas(stage);
      } catch (error) {
        release?.();
        throw error;
      }
    }
    // Read after the capture: drawing every node may have taken a few frames.
    const active = core.derived().active;
    if (!snapshot || !active) {
      release?.();
      core.notify({ message: NOTHING_TO_EXPORT_MESSAGE, error: true });
      return;
    }
    const { project } = core.get().document;
    const request = { snapshot, name: exportImageName(project.name, locationTitle(project, active)) };
    core.set({ fileDialog: request });
    if (release) holdForPictures(request, release);
  };

  const hooks: FileActionHooks = {
    async openLocalProject() {
      const picked = await env.files.openLocalProject();
      // The browser has no usable picker: its file input takes over, and its
      // change event finishes the opening.
      if (picked === FILE_INPUT) core.runtime.fileInput.current?.click();
      else if (picked) await openProjectText(picked.contents, picked.target);
    },
    async openRecentProject(entry: RecentProject) {
      if (entry.kind === 'cloud') {
        const { session } = core.get();
        if (!session || !env.cloud) throw new Error(CLOUD_OPEN_SIGN_IN_MESSAGE);
        await env.cloud.openRecent(session, entry.target);
        return;
      }
      const opened = await env.files.openRecentLocalProject(entry.target);
      await openProjectText(opened.contents, opened.target);
    },
    saveProject() {
      const state = core.get();
      if (state.fileOperation || !core.derived().hasProject) return;
      if (!state.cloudProject && !state.fileTarget) saveAsChoice();
      else void underFileOperation(saveCurrentProject);
    },
    saveProjectAs() {
      if (!core.get().fileOperation && core.derived().hasProject) saveAsChoice();
    },
    saveAsLocal,
    exportPng() {
      exportPng().catch(core.reportError);
    },
  };
  const { cloud } = env;
  if (cloud) hooks.openCloudDialog = (view) => cloud.openDialog(view);

  return {
    hooks,
    importProjectFile(event) {
      const input = event.currentTarget;
      const file = input.files?.[0];
      // Cleared so that choosing the same file again is a change again.
      input.value = '';
      if (!file) return;
      void underFileOperation(async () => openProjectText(await file.text(), { kind: 'read-only', name: file.name }));
    },
    saveCurrentProject,
    openProjectText,
    installOpenedProject,
  };
}
