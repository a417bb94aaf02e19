// The editor root's one path for changes: every project edit, install, canvas
// switch and view change goes through these operations, which always work on
// the latest record.
import type { HistoryDirection } from '../../editing/history';
import type { CanvasLocation } from '../../editing/locations';
import type { GraphOperation } from '../../editing/nested';
import { currentLanguage, translate } from '../../i18n';
import type { ProjectFileTarget } from '../../files/projectFiles';
import type { ProjectDocument, Viewport } from '../../model/records';
import { telemetryRecorder } from '../../telemetry/recorder';
import { IDLE, isBlocked, type BusyConditions } from '../state/busy';
import { deriveEditor, type DerivedEditor } from '../state/derived';
import type { ProjectUpdate } from '../state/documentState';
import type { FileStateLabel } from '../../files/fileState';
import { describeError, type Toast } from '../dialogs';
import type { RootState } from '../state/rootState';
import { createRuntime, type EditorRuntime } from '../state/runtime';
import type { Store } from '../state/store';
import {
  closeCanvasTabState,
  createCanvasState,
  deleteCanvasLocationState,
  installLocalDocumentState,
  installProjectState,
  openNestedCanvasState,
  renameCanvasState,
  reopenCanvasTabState,
  selectCanvasState,
  undoRedoState,
  updateActiveGraphState,
  updateProjectState,
} from '../state/transitions';
import type { ViewState } from '../state/viewState';
import { createId } from '../../model/ids';

/** The active canvas as one comparable value; none differs from the main canvas. */
function activeIdentity(derived: DerivedEditor): string | null {
  return derived.active ? `canvas:${derived.activeKey}` : null;
}

export interface EditorEnvironment {
  /** Enters or leaves full screen (the host window or the document). */
  switchFullscreen(flag: boolean): Promise<void>;
}

export interface EditorCore {
  store: Store<RootState>;
  runtime: EditorRuntime;
  get(): RootState;
  /** What the view shows of `state` (the current one unless given), worked out once per state and language. */
  derived(state?: RootState): DerivedEditor;
  busy(): BusyConditions;
  /** Answers whether the project changed: false when the update changed nothing or was refused. */
  updateProject(update: ProjectUpdate, record?: boolean, group?: unknown): boolean;
  /** As `updateProject`, on the active canvas's graph. */
  updateActiveGraph(operation: GraphOperation, record?: boolean, group?: unknown): boolean;
  undoRedo(direction: HistoryDirection): void;
  installProject(project: ProjectDocument, label: FileStateLabel): void;
  installLocalDocument(project: ProjectDocument, label: FileStateLabel, target?: ProjectFileTarget | null): void;
  selectCanvas(location: CanvasLocation | null): void;
  reopenCanvasTab(location: CanvasLocation): void;
  openNestedCanvas(nodeId: string): void;
  closeCanvasTab(location: CanvasLocation): void;
  deleteCanvasLocation(location: CanvasLocation): void;
  createCanvas(): void;
  renameCanvas(location: CanvasLocation, title: string): void;
  setView(patch: Partial<ViewState>): void;
  set(patch: Partial<RootState>): void;
  notify(toast: Toast | null): void;
  reportError(error: unknown): void;
  setCanvasFullscreen(flag: boolean): Promise<void>;
  endGestures(): void;
}

export function createEditorCore(store: Store<RootState>, environment: EditorEnvironment, runtime: EditorRuntime = createRuntime()): EditorCore {
  // Worked out once per state for the view and the handlers alike; tab titles are texts of the language.
  let derivedFor: { state: RootState; language: string } | undefined;
  let derivedValue: DerivedEditor | undefined;
  const derived = (state = store.get()) => {
    const language = currentLanguage();
    if (state !== derivedFor?.state || language !== derivedFor.language || !derivedValue) {
      derivedFor = { state, language };
      derivedValue = deriveEditor(state);
    }
    return derivedValue;
  };

  const busy = (): BusyConditions => {
    const state = store.get();
    return {
      ...IDLE,
      fileOperation: state.fileOperation,
      replacePrompt: state.pendingReplace !== null,
      leavePrompt: state.leavePrompt !== null,
      fileDialog: state.fileDialog !== null,
      presetPrompt: state.presetPrompt !== null,
      help: state.view.help,
      settings: state.settingsOpen,
      cloudDialog: state.cloudDialog !== null,
      management: state.management !== null,
      drag: runtime.drag !== null,
      resize: runtime.resize !== null,
    };
  };

  /** The live viewport of the mounted canvas, kept when the canvas is left. */
  const liveViewport = (): Viewport | undefined => runtime.instance?.getViewport();

  /** Runs a canvas switch; the live canvas is forgotten only when the canvas really changed. */
  const switchCanvas = (change: (state: RootState, viewport: Viewport | undefined) => RootState) => {
    const before = store.get();
    const next = change(before, liveViewport());
    if (next === before) return;
    const after = deriveEditor(next);
    const switched = activeIdentity(after) !== activeIdentity(derived());
    if (switched) {
      runtime.drag = null;
      runtime.instance = null;
    }
    store.set(next);
    if (switched && after.active === null && next.view.focus) void core.setCanvasFullscreen(false);
  };

  const resetCanvasRuntime = () => {
    runtime.instance = null;
    runtime.pendingReveal = null;
    runtime.drag = null;
    runtime.resize = null;
  };

  const core: EditorCore = {
    store,
    runtime,
    get: store.get,
    derived,
    busy,
    updateProject(update, record = true, group) {
      const before = store.get().document;
      store.set((state) => updateProjectState(state, update, record, group ?? runtime.resize?.group));
      return store.get().document !== before;
    },
    updateActiveGraph(operation, record = true, group) {
      const before = store.get().document;
      store.set((state) => updateActiveGraphState(state, operation, record, group ?? runtime.resize?.group));
      return store.get().document !== before;
    },
    undoRedo(direction) {
      telemetryRecorder.feature(direction);
      if (isBlocked('undo', busy())) return;
      store.set((state) => undoRedoState(state, direction));
    },
    installProject(project, label) {
      resetCanvasRuntime();
      store.set((state) => installProjectState(state, project, label));
    },
    installLocalDocument(project, label, target = null) {
      resetCanvasRuntime();
      store.set((state) => installLocalDocumentState(state, project, label, target));
    },
    selectCanvas(location) {
      switchCanvas((state, viewport) => selectCanvasState(state, location, viewport));
    },
    reopenCanvasTab(location) {
      switchCanvas((state, viewport) => reopenCanvasTabState(state, location, viewport));
    },
    openNestedCanvas(nodeId) {
      switchCanvas((state, viewport) => openNestedCanvasState(state, nodeId, viewport));
    },
    closeCanvasTab(location) {
      switchCanvas((state, viewport) => closeCanvasTabState(state, location, viewport));
    },
    deleteCanvasLocation(location) {
      switchCanvas((state, viewport) => deleteCanvasLocationState(state, location, viewport));
    },
    createCanvas() {
      telemetryRecorder.feature('canvas.add');
      const id = createId('canvas');
      switchCanvas((state, viewport) => createCanvasState(state, id, viewport));
    },
    renameCanvas(location, title) {
      store.set((state) => renameCanvasState(state, location, title));
    },
    setView(patch) {
      store.set((state) => ({ ...state, view: { ...state.view, ...patch } }));
    },
    set(patch) {
      store.set((state) => ({ ...state, ...patch }));
    },
    notify(toast) {
      // A fresh record each time, so an equal notification set again restarts its time.
      store.set((state) => ({ ...state, notification: toast ? { ...toast } : null }));
    },
    reportError(error) {
      core.notify({ message: describeError(error), error: true });
    },
    async setCanvasFullscreen(flag) {
      if (runtime.fullscreenSwitching) return;
      runtime.fullscreenSwitching = true;
      try {
        await environment.switchFullscreen(flag);
        core.setView({ focus: flag });
      } catch (error) {
        core.notify({ message: `${translate('无法切换全屏。')} ${describeError(error)}`, error: true });
      } finally {
        runtime.fullscreenSwitching = false;
      }
    },
    endGestures() {
      runtime.drag = null;
      runtime.resize = null;
    },
  };
  return core;
}
