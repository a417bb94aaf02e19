// The working copy of one plan run and the few ways operations change it.
// Operations never modify an object they did not create: they assign new
// values to the copy's fields, so the caller's state survives any failure.
import { canvasTabs } from '../editing/canvasTabs';
import { createHistory, recordEdit, stepHistory, type EditHistory, type HistoryDirection } from '../editing/history';
import { graphAt, locationKey, updateGraphAt, type CanvasLocation } from '../editing/locations';
import type { GraphOperation } from '../editing/nested';
import { exceedsNestingLimit, NESTING_LIMIT_MESSAGE } from '../editing/nestingLimit';
import type { Graph, ProjectDocument, Size, Viewport } from '../model/records';
import { createEditorState, type EditorState } from './editorState';
import { AutomationError } from './errors';

export const DEFAULT_VIEW_SIZE: Readonly<Size> = Object.freeze({ width: 1000, height: 700 });
export const DEFAULT_VIEWPORT: Readonly<Viewport> = Object.freeze({ x: 0, y: 0, zoom: 1 });

export const NO_CANVAS_MESSAGE = '没有当前画布。请先执行 canvas.open。';
export const MISSING_CANVAS_MESSAGE = '当前画布不存在。';
const NO_SUCH_LOCATION_MESSAGE = '找不到画布或打包节点的内部画布。';

export interface CommandSession {
  state: EditorState;
  /** The visible canvas in screen pixels. */
  size: Size;
  changed: boolean;
  replaced: boolean;
  /** Every edit of the run passes it, so the run is one undo step; renewed after an undo or redo. */
  editGroup: object;
}

/**
 * "edit" is an undo step and a change; "viewport" a change without an undo
 * step; "transient" (selection, reveal, focus) neither.
 */
export type ChangeKind = 'edit' | 'viewport' | 'transient';

export function createSession(state: EditorState, size: Size = DEFAULT_VIEW_SIZE): CommandSession {
  return { state: { ...state }, size, changed: false, replaced: false, editGroup: {} };
}

export function hasOpenProject(state: EditorState): boolean {
  return state.hasProject !== false;
}

export function applyProjectChange(run: CommandSession, project: ProjectDocument, kind: ChangeKind = 'edit'): void {
  const { state } = run;
  // A refused or empty edit returns the project itself and costs nothing.
  if (project === state.project) return;
  // Every edit of a plan passes here; one that nests too deep fails the plan at that action.
  if (exceedsNestingLimit(project, state.project)) throw new AutomationError('INVALID_PROJECT', NESTING_LIMIT_MESSAGE);
  const history = kind === 'edit' ? recordEdit(state.history, state.project, run.editGroup) : state.history;
  run.state = { ...state, project, history };
  if (kind !== 'transient') run.changed = true;
}

export function requireActiveCanvas(run: CommandSession): { location: CanvasLocation; graph: Graph } {
  const { location, project } = run.state;
  if (!location) throw new AutomationError('NO_CANVAS', NO_CANVAS_MESSAGE);
  const graph = graphAt(project, location);
  if (!graph) throw new AutomationError('NO_CANVAS', MISSING_CANVAS_MESSAGE);
  return { location, graph };
}

/** Applies a graph operation at the active location; answers the active graph afterwards. */
export function applyGraphChange(run: CommandSession, operation: GraphOperation, kind: ChangeKind = 'edit'): Graph {
  const { location } = requireActiveCanvas(run);
  applyProjectChange(run, updateGraphAt(run.state.project, location, operation), kind);
  return graphAt(run.state.project, location)!;
}

export function setActiveViewport(run: CommandSession, viewport: Viewport, kind: ChangeKind = 'viewport'): Viewport {
  const next: Viewport = { x: viewport.x, y: viewport.y, zoom: viewport.zoom };
  // Always a new object, so setting the same viewport still counts as a change.
  applyGraphChange(run, (graph) => ({ ...graph, viewport: next }), kind);
  return next;
}

export function currentViewport(graph: Graph): Viewport {
  return graph.viewport ?? { ...DEFAULT_VIEWPORT };
}

/** Starts a fresh state around a replacing project (project.new, project.load). */
export function replaceCommandProject(run: CommandSession, project: ProjectDocument): { name: string } {
  const previous = run.state;
  const next = createEditorState(project);
  // A replaced project starts unsaved.
  next.history = createHistory(1);
  if (previous.clipboard) {
    const { cutIds: _cut, ...kept } = previous.clipboard;
    next.clipboard = kept;
  }
  if (previous.builtins) next.builtins = previous.builtins;
  if (previous.localTemplates) next.localTemplates = previous.localTemplates;
  next.view = { ...previous.view, panel: null, help: false };
  run.state = next;
  run.replaced = true;
  run.changed = false;
  return { name: project.name };
}

export function historyFlags(history: EditHistory): { canUndo: boolean; canRedo: boolean } {
  return { canUndo: history.undo.length > 0, canRedo: history.redo.length > 0 };
}

export interface CanvasTabEntry {
  location: CanvasLocation;
  title: string;
  closed: boolean;
}

export function listCanvasTabs(state: EditorState): CanvasTabEntry[] {
  const { tabs } = canvasTabs(state.project, hasOpenProject(state), state.subgraphTabs, state.closedTabs);
  return tabs.map((tab) => ({ ...tab, closed: state.closedTabs.has(locationKey(tab.location)) }));
}

/** An undo or redo inside a plan; the edits after it form a new undo step. */
export function stepPlanHistory(run: CommandSession, direction: HistoryDirection): { changed: boolean; canUndo: boolean; canRedo: boolean } {
  const { state } = run;
  const step = stepHistory(state.history, state.project, direction);
  if (!step) return { changed: false, ...historyFlags(state.history) };
  run.state = { ...state, project: step.project, history: step.history };
  const { location } = run.state;
  if (location && !graphAt(step.project, location)) {
    run.state.location = listCanvasTabs(run.state).find((tab) => !tab.closed)?.location ?? null;
  }
  run.editGroup = {};
  run.changed = true;
  return { changed: true, ...historyFlags(step.history) };
}

/** Makes a location the active canvas, opening its tab. */
export function openCanvasLocation(run: CommandSession, location: CanvasLocation): CanvasLocation {
  const { state } = run;
  if (!graphAt(state.project, location)) throw new AutomationError('NOT_FOUND', NO_SUCH_LOCATION_MESSAGE);
  const key = locationKey(location);
  let { subgraphTabs, closedTabs } = state;
  if (location.path.length > 0 && !subgraphTabs.some((tab) => locationKey(tab) === key)) subgraphTabs = [...subgraphTabs, location];
  if (closedTabs.has(key)) {
    const open = new Set(closedTabs);
    open.delete(key);
    closedTabs = open;
  }
  run.state = { ...state, subgraphTabs, closedTabs, location, view: { ...state.view, panel: null } };
  return location;
}
