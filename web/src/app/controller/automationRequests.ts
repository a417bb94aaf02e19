// The editor's answer to automation requests: refused while the editor is
// busy, the three file operations performed here, everything else run as a
// plan on a copy of the editor state and adopted when it succeeds.
import { flushSync } from 'react-dom';
import {
  AUTOMATION_VERSION,
  checkSaveTargetPath,
  parseFileOperation,
  runAutomationPlan,
  type AutomationReply,
  type AutomationRun,
  type EditorState,
  type FileOperation,
} from '../../automation';
import { NO_PROJECT_MESSAGE } from '../../automation/errors';
import { DEFAULT_VIEW_SIZE } from '../../automation/session';
import { settleTemplates, TEMPLATE_CONFLICT_PREFIX, type LibraryDefinition } from '../../automation/templateConflicts';
import { locationKey } from '../../editing/locations';
import { translate } from '../../i18n';
import { parseProject } from '../../model/read';
import type { NodeDefinition, ProjectDocument, Size } from '../../model/records';
import { normalizeProject } from '../../model/write';
import type { ProjectActions } from '../actions/projectActions';
import { describeError } from '../dialogs';
import { isBlocked } from '../state/busy';
import { lendEditorState } from '../state/editorState';
import type { RootState } from '../state/rootState';
import { failure } from './automationReplies';
import type { EditorCore } from './editorCore';

export { CANVAS_NOT_READY_MESSAGE, notReadyReply } from './automationReplies';
export const EDITOR_BUSY_MESSAGE = '请等待当前文件操作或拖动结束，并关闭云端面板。';

/** What requests need of the node library. */
export interface AutomationLibrary {
  /** The local library's definitions, built-in ones first. */
  localTemplates(): LibraryDefinition[];
  /** The built-in definitions as the library panel shows them. */
  builtins(): NodeDefinition[];
  /** The project a plan sees while no project is open: the start project with the local library merged in. */
  startProject(project: ProjectDocument): Promise<ProjectDocument>;
  /** The local library's definitions after a reload (its last snapshot when that fails). */
  reloadedDefinitions(): Promise<LibraryDefinition[]>;
  /** Writes the open project's presets with these ids to the active library; answers how many were written. */
  savePresets(ids: string[]): Promise<number>;
}

/**
 * The root record after a successful run, in one update: the document (when
 * the run changed it), the resets of a replaced project, then tabs, the
 * clipboard and the view. Full screen follows separately.
 */
export function installAutomationRunState(state: RootState, lent: EditorState, run: AutomationRun): RootState {
  const next = run.state;
  let installed = state;
  if (next.project !== lent.project || next.history !== lent.history) {
    const savedRevision = run.replaced ? 0 : state.document.savedRevision;
    installed = { ...installed, document: { project: normalizeProject(next.project), history: next.history, savedRevision } };
  }
  if (run.replaced) {
    installed = {
      ...installed,
      mount: state.mount + 1,
      searchOpen: false,
      fileTarget: null,
      cloudProject: null,
      browserFiles: new Map(),
      preCloudSnapshot: null,
      fileState: '本地草稿',
    };
  }
  const { tool, wireArrow, panel, inspectorVisible, help, library } = next.view;
  return {
    ...installed,
    location: next.location,
    subgraphTabs: [...next.subgraphTabs],
    closedTabs: new Set(next.closedTabs),
    clipboard: run.replaced && state.cloudProject ? null : (next.clipboard ?? null),
    view: { ...state.view, tool, wireArrow, panel, inspectorVisible, help, library },
  };
}

export function createAutomationRequests(core: EditorCore, actions: Pick<ProjectActions, 'saveCurrentProject' | 'installOpenedProject'>, library: AutomationLibrary) {
  const { runtime } = core;

  // The live canvas's stage, else what holds its cell while the canvas loads.
  const viewSize = (): Size | undefined => {
    const stage = runtime.stage.current ?? runtime.canvasArea.current?.querySelector(':scope > .stage');
    const rect = stage?.getBoundingClientRect();
    return rect && rect.width > 0 && rect.height > 0 ? { width: rect.width, height: rect.height } : undefined;
  };

  const needsFreshCanvas = (run: AutomationRun): boolean => {
    const before = core.derived();
    const nextKey = run.state.location ? locationKey(run.state.location) : null;
    return run.replaced || nextKey !== (before.active ? before.activeKey : null);
  };

  // What decides the stage's box: the columns, the tab strip, the status bar and full screen.
  const arrangement = (state: RootState): string => {
    const { hasProject, active } = core.derived(state);
    const { focus, panel, inspectorVisible } = state.view;
    return JSON.stringify([hasProject, active !== null, focus, panel, inspectorVisible]);
  };

  /**
   * The stage's size once the run is shown. A run that rearranges the
   * workspace (opens a project or canvas, shows or hides a panel) is laid out
   * for a moment and measured, all within this task, so nothing of it is painted.
   */
  const shownViewSize = (lent: EditorState, run: AutomationRun): Size | undefined => {
    const before = core.get();
    const installed = installAutomationRunState(before, lent, run);
    // Full screen follows the install; its arrangement is laid out with the rest.
    const shown = { ...installed, view: { ...installed.view, focus: run.state.view.focus } };
    if (arrangement(shown) === arrangement(before)) return viewSize();
    runtime.layoutPreview = needsFreshCanvas(run);
    try {
      flushSync(() => core.store.set(shown));
      return viewSize();
    } finally {
      runtime.layoutPreview = false;
      core.store.set(before);
    }
  };

  const install = async (lent: EditorState, run: AutomationRun): Promise<void> => {
    const fresh = needsFreshCanvas(run);
    if (fresh) runtime.instance = null;
    if (run.replaced) runtime.pendingReveal = null;
    const shown = core.derived().graph.viewport;
    // One synchronous update, so the reply follows a drawn state.
    core.store.set((state) => installAutomationRunState(state, lent, run));
    if (run.state.view.focus !== core.get().view.focus) await core.setCanvasFullscreen(run.state.view.focus);
    const viewport = core.derived().graph.viewport;
    if (!fresh && viewport && viewport !== shown) await runtime.instance?.setViewport(viewport);
  };

  const runPlan = async (plan: unknown): Promise<AutomationReply> => {
    const state = core.get();
    const derived = core.derived();
    const project = derived.hasProject ? state.document.project : await library.startProject(state.document.project);
    const lent = lendEditorState(
      { ...state, document: { ...state.document, project } },
      derived.active,
      library.localTemplates(),
      library.builtins(),
    );
    const measured = viewSize();
    let run = runAutomationPlan(lent, plan, measured);
    if (run.reply.ok) {
      // A plan's view operations are for the canvas as the person will see it,
      // which the plan itself may narrow or widen (a panel, a first canvas).
      const used = measured ?? DEFAULT_VIEW_SIZE;
      const shown = shownViewSize(lent, run);
      if (shown && (shown.width !== used.width || shown.height !== used.height)) run = runAutomationPlan(lent, plan, shown, false);
    }
    if (run.reply.ok) await install(lent, run);
    return run.reply;
  };

  const open = async (request: Extract<FileOperation, { op: 'open' }>): Promise<AutomationReply> => {
    checkSaveTargetPath(request.path);
    let dropped = 0;
    const read = parseProject(request.document, { onRemovedInputEdges: (count) => (dropped = count) });
    const definitions = read.templates.length > 0 ? await library.reloadedDefinitions() : undefined;
    const settled = settleTemplates(read, definitions, request.templateConflicts);
    if (settled.conflictNames !== undefined) {
      return failure('TEMPLATE_CONFLICT', translate(`${TEMPLATE_CONFLICT_PREFIX}{0}`, settled.conflictNames));
    }
    actions.installOpenedProject(settled.project, { kind: 'desktop', path: request.path }, settled.removedEdges, dropped);
    return { ok: true, version: AUTOMATION_VERSION, changed: true, results: [{ op: 'project.load', value: { name: read.name } }] };
  };

  const fileOperation = async (request: FileOperation): Promise<AutomationReply> => {
    core.set({ fileOperation: true });
    try {
      if (request.op === 'open') return await open(request);
      if (request.op === 'save-templates') {
        if (!core.derived().hasProject) throw new Error(NO_PROJECT_MESSAGE);
        const saved = await library.savePresets(request.ids);
        return { ok: true, version: AUTOMATION_VERSION, changed: false, results: [{ op: 'library.persist', value: { saved } }] };
      }
      await actions.saveCurrentProject();
      const name = core.get().document.project.name;
      return { ok: true, version: AUTOMATION_VERSION, changed: false, results: [{ op: 'project.save', value: { name } }] };
    } catch (error) {
      return failure('FILE_ERROR', describeError(error));
    } finally {
      core.set({ fileOperation: false });
    }
  };

  return {
    /** Answers one request body. */
    async handle(body: unknown): Promise<AutomationReply> {
      if (isBlocked('automation', core.busy())) return failure('APP_BUSY', EDITOR_BUSY_MESSAGE);
      const request = parseFileOperation(body);
      return request ? fileOperation(request) : runPlan(body);
    },
  };
}
