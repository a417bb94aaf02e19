// The file menu's commands and the actions that replace the open document.
// Opening, saving and exporting are supplied by the project actions through
// `FileActionHooks`; commands without an implementation are not offered.
import { hasProjectFor } from '../../files/fileState';
import type { RecentProject } from '../../files/recentProjects';
import { loadWorkspaceDraft } from '../../files/workspaceDraft';
import { createEmptyProject } from '../../model/factories';
import type { ProjectDocument } from '../../model/records';
import { removedEdgesMessage, type LocalCloudView } from '../dialogs';
import type { FileCommandId } from '../frame';
import type { ReplaceAction, RootState } from '../state/rootState';
import type { EditorCore } from './editorCore';

export interface FileActionHooks {
  /** "open-local": pick and open a local project (runs under the replace action's flag). */
  openLocalProject?(): Promise<void>;
  /** "open-recent" (runs under the replace action's flag). */
  openRecentProject?(entry: RecentProject): Promise<void>;
  /** The save command (chooses Save as when there is no save location). */
  saveProject?(): void;
  /** The Save as command: the local/cloud choice. */
  saveProjectAs?(): void;
  /** The chooser's local answer in its Save as view (runs under the replace action's flag). */
  saveAsLocal?(): Promise<void>;
  /** The cloud dialog in its open or save-as view; present, Open asks local or cloud first. */
  openCloudDialog?(view: LocalCloudView): void;
  exportPng?(): void;
  /** The sign-out of the cloud session. */
  signOut?(): Promise<void>;
  /** The templates a new project starts with (the local library's definitions). */
  newProjectBase?(project: ProjectDocument): ProjectDocument | Promise<ProjectDocument>;
}

export interface FileCommands {
  /** The file menu's commands that can run here. */
  available(): FileCommandId[];
  runFileCommand(id: FileCommandId): void;
  requestReplace(action: ReplaceAction): void;
  /** The confirmation's answers. */
  confirmReplace(): void;
  cancelReplace(): void;
  recoverDraft(project: ProjectDocument, removedInputEdges: number): void;
  openRecent(entry: RecentProject): void;
  /** The local/cloud chooser's answers; the chooser closes before either runs. */
  chooseLocal(view: LocalCloudView): void;
  chooseCloud(view: LocalCloudView): void;
}

/**
 * Whether the action would store a new local document as the draft while the
 * draft in storage holds unsaved work that no open local project holds (none
 * is open, or a cloud project is): the draft is all that keeps that work, and
 * "Recover unsaved draft" brings it back only until it is overwritten. A local
 * Save as of a cloud project makes it the local project the draft keeps.
 */
function overwritesUnsavedDraft(state: RootState, action: ReplaceAction): boolean {
  const local =
    action.kind === 'new' ||
    action.kind === 'open-local' ||
    action.kind === 'save-as-local' ||
    (action.kind === 'open-recent' && action.item?.kind === 'local');
  if (!local || (hasProjectFor(state.fileState) && !state.cloudProject)) return false;
  return loadWorkspaceDraft()?.dirty === true;
}

export function createFileCommands(core: EditorCore, hooks: FileActionHooks = {}): FileCommands {
  const runReplaceAction = async (action: ReplaceAction) => {
    core.set({ pendingReplace: null, fileOperation: true });
    try {
      if (action.kind === 'new') {
        const state = core.get();
        const base = state.cloudProject && state.preCloudSnapshot ? state.preCloudSnapshot.document.project : state.document.project;
        const empty = createEmptyProject([], [], [...base.customColors]);
        core.installLocalDocument(hooks.newProjectBase ? await hooks.newProjectBase(empty) : empty, '新项目');
        core.notify(null);
      } else if (action.kind === 'recover-draft' && action.project) {
        core.installLocalDocument(action.project, '本地草稿');
        // A recovered draft counts as unsaved.
        core.store.set((state) => ({ ...state, document: { ...state.document, savedRevision: -1 } }));
        const removed = action.removedInputEdges ?? 0;
        core.notify(removed > 0 ? { message: removedEdgesMessage(removed) } : null);
      } else if (action.kind === 'open-local') {
        await hooks.openLocalProject?.();
      } else if (action.kind === 'open-recent' && action.item) {
        await hooks.openRecentProject?.(action.item);
      } else if (action.kind === 'logout') {
        await hooks.signOut?.();
      } else if (action.kind === 'save-as-local') {
        await hooks.saveAsLocal?.();
      }
    } catch (error) {
      core.reportError(error);
    } finally {
      core.set({ fileOperation: false });
    }
  };

  const requestReplace = (action: ReplaceAction) => {
    const state = core.get();
    if (state.fileOperation || (action.kind === 'save-as-local' && !core.derived().hasProject)) return;
    // Saving loses none of the open project's changes; signing out loses only a cloud project's.
    const confirm =
      action.kind === 'save-as-local' ? false : action.kind === 'logout' ? state.cloudProject !== null && core.derived().dirty : core.derived().dirty;
    if (confirm) core.set({ pendingReplace: action });
    else if (overwritesUnsavedDraft(state, action)) core.set({ pendingReplace: { ...action, replacesDraft: true } });
    else void runReplaceAction(action);
  };

  const commands: FileCommands = {
    available() {
      const ids: FileCommandId[] = ['new', 'settings', 'help'];
      if (hooks.openLocalProject) ids.push('open');
      if (hooks.saveProject) ids.push('save');
      if (hooks.saveProjectAs) ids.push('save-as');
      if (hooks.exportPng) ids.push('export-png');
      return ids;
    },
    runFileCommand(id) {
      if (!commands.available().includes(id)) return;
      core.set({ fileDialog: null });
      if (id === 'new') requestReplace({ kind: 'new' });
      else if (id === 'open') {
        if (hooks.openCloudDialog) core.set({ fileDialog: 'open' });
        else requestReplace({ kind: 'open-local' });
      } else if (id === 'save') hooks.saveProject?.();
      else if (id === 'save-as') hooks.saveProjectAs?.();
      else if (id === 'export-png') hooks.exportPng?.();
      else if (id === 'help') core.setView({ help: true });
      else if (id === 'settings') core.set({ settingsOpen: true });
    },
    requestReplace,
    confirmReplace() {
      const action = core.get().pendingReplace;
      if (action) void runReplaceAction(action);
    },
    cancelReplace() {
      core.set({ pendingReplace: null });
    },
    recoverDraft(project, removedInputEdges) {
      requestReplace({ kind: 'recover-draft', project, removedInputEdges });
    },
    openRecent(item) {
      requestReplace({ kind: 'open-recent', item });
    },
    chooseLocal(view) {
      core.set({ fileDialog: null });
      requestReplace({ kind: view === 'open' ? 'open-local' : 'save-as-local' });
    },
    chooseCloud(view) {
      core.set({ fileDialog: null });
      hooks.openCloudDialog?.(view);
    },
  };
  return commands;
}
