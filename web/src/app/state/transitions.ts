// Pure transitions of the root record. Each returns the record itself when
// nothing changes, so the store can skip a redraw.
import type { HistoryDirection } from '../../editing/history';
import { addCanvas } from '../../editing/canvases';
import { MAIN_LOCATION, deleteLocation, locationKey, renameLocation, updateGraphAt, type CanvasLocation } from '../../editing/locations';
import type { GraphOperation } from '../../editing/nested';
import { exceedsNestingLimit, NESTING_LIMIT_MESSAGE } from '../../editing/nestingLimit';
import type { ProjectFileTarget } from '../../files/projectFiles';
import type { ProjectDocument, Viewport } from '../../model/records';
import { deriveEditor } from './derived';
import { applyUpdate, createDocumentState, stepDocument, type ProjectUpdate } from './documentState';
import { NO_PROJECT, type FileStateLabel } from '../../files/fileState';
import type { RootState } from './rootState';
import { nestedLocation, tabAfterClose, tabDeletion, withNestedTab } from '../../editing/canvasTabs';

export function updateProjectState(state: RootState, update: ProjectUpdate, record = true, group?: unknown): RootState {
  const document = applyUpdate(state.document, update, record, group);
  if (document === state.document) return state;
  // Every edit passes here, so here it is refused whatever path it came by.
  if (exceedsNestingLimit(document.project, state.document.project)) {
    return { ...state, notification: { message: NESTING_LIMIT_MESSAGE, error: true } };
  }
  return { ...state, document };
}

/** A graph operation on the active canvas; nothing without one. */
export function updateActiveGraphState(state: RootState, operation: GraphOperation, record = true, group?: unknown): RootState {
  const { active } = deriveEditor(state);
  if (!active) return state;
  return updateProjectState(state, (project) => updateGraphAt(project, active, operation), record, group);
}

export function undoRedoState(state: RootState, direction: HistoryDirection): RootState {
  const document = stepDocument(state.document, direction);
  return document === state.document ? state : { ...state, document };
}

/** The document part of an install; the caller also resets what the canvas holds outside the record. */
export function installProjectState(state: RootState, project: ProjectDocument, label: FileStateLabel): RootState {
  let clipboard = state.clipboard;
  if (clipboard?.cutIds) {
    const { cutIds: _cut, ...kept } = clipboard;
    clipboard = kept;
  }
  return {
    ...state,
    searchOpen: false,
    document: createDocumentState(project),
    fileState: label,
    subgraphTabs: [],
    closedTabs: new Set(),
    location: label === NO_PROJECT ? null : MAIN_LOCATION,
    clipboard,
    mount: state.mount + 1,
    view: { ...state.view, panel: null },
    browserFiles: new Map(),
  };
}

/** An install that brings a local document in: any cloud context goes. */
export function installLocalDocumentState(
  state: RootState,
  project: ProjectDocument,
  label: FileStateLabel,
  target: ProjectFileTarget | null = null,
): RootState {
  const installed = installProjectState(state, project, label);
  return {
    ...installed,
    clipboard: state.cloudProject ? null : installed.clipboard,
    cloudProject: null,
    fileTarget: target,
    preCloudSnapshot: null,
  };
}

function sameViewport(a: Viewport | undefined, b: Viewport): boolean {
  return a !== undefined && a.x === b.x && a.y === b.y && a.zoom === b.zoom;
}

/** Stores a viewport in the active graph without an undo step; unchanged values change nothing. */
export function storeViewportState(state: RootState, viewport: Viewport): RootState {
  return updateActiveGraphState(
    state,
    (graph) => (sameViewport(graph.viewport, viewport) ? graph : { ...graph, viewport: { x: viewport.x, y: viewport.y, zoom: viewport.zoom } }),
    false,
  );
}

/**
 * Switches the canvas, keeping the live viewport of the one being left. The
 * same record when the canvas is already the active one.
 */
export function selectCanvasState(state: RootState, location: CanvasLocation | null, liveViewport?: Viewport): RootState {
  const { active, activeKey } = deriveEditor(state);
  const key = location ? locationKey(location) : null;
  if (active ? key === activeKey : key === null) return state;
  const kept = liveViewport ? storeViewportState(state, liveViewport) : state;
  return { ...kept, location, view: { ...kept.view, panel: null } };
}

export function reopenCanvasTabState(state: RootState, location: CanvasLocation, liveViewport?: Viewport): RootState {
  const key = locationKey(location);
  if (!state.closedTabs.has(key)) return selectCanvasState(state, location, liveViewport);
  const closedTabs = new Set(state.closedTabs);
  closedTabs.delete(key);
  return selectCanvasState({ ...state, closedTabs }, location, liveViewport);
}

export function openNestedCanvasState(state: RootState, nodeId: string, liveViewport?: Viewport): RootState {
  const { active, graph } = deriveEditor(state);
  if (!active) return state;
  const node = graph.nodes.find((candidate) => candidate.id === nodeId);
  if (node?.type !== 'task' || !node.data.subgraph) return state;
  const nested = nestedLocation(active, nodeId);
  const subgraphTabs = withNestedTab(state.document.project, state.subgraphTabs, nested);
  return reopenCanvasTabState({ ...state, subgraphTabs }, nested, liveViewport);
}

export function closeCanvasTabState(state: RootState, location: CanvasLocation, liveViewport?: Viewport): RootState {
  const { tabs, activeKey, active } = deriveEditor(state);
  const key = locationKey(location);
  if (state.closedTabs.has(key)) return state;
  // The next tab is chosen among the tabs open before the close.
  const switched = active && key === activeKey ? selectCanvasState(state, tabAfterClose(location, tabs.open), liveViewport) : state;
  return { ...switched, closedTabs: new Set(state.closedTabs).add(key) };
}

export function deleteCanvasLocationState(state: RootState, location: CanvasLocation, liveViewport?: Viewport): RootState {
  const { tabs, active } = deriveEditor(state);
  const plan = tabDeletion(tabs, state.subgraphTabs, state.closedTabs, active, location);
  let next = state;
  if (plan.select !== undefined) next = selectCanvasState(next, plan.select, liveViewport);
  next = updateProjectState(next, (project) => deleteLocation(project, location));
  return { ...next, subgraphTabs: plan.subgraphTabs, closedTabs: plan.closedTabs };
}

export function createCanvasState(state: RootState, id: string, liveViewport?: Viewport): RootState {
  const added = updateProjectState(state, (project) => addCanvas(project, id));
  return selectCanvasState(added, { canvasId: id, path: [] }, liveViewport);
}

export function renameCanvasState(state: RootState, location: CanvasLocation, title: string): RootState {
  return updateProjectState(state, (project) => renameLocation(project, location, title));
}
