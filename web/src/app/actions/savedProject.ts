// The project as it is written: the open project with the canvas's live
// viewport, which the canvas reports only when it is left.
import { updateGraphAt, type CanvasLocation } from '../../editing/locations';
import type { ProjectDocument, Viewport } from '../../model/records';
import { normalizeProject } from '../../model/write';
import { commitPendingEdits } from '../../ui/pendingEdits';
import type { EditorCore } from '../controller/editorCore';
import type { RootState } from '../state/rootState';

/** The live viewport written into the active graph; the project itself without a mounted canvas. */
export function projectWithLiveViewport(
  project: ProjectDocument,
  active: CanvasLocation | null,
  viewport: Viewport | undefined,
): ProjectDocument {
  if (!active || !viewport) return project;
  const { x, y, zoom } = viewport;
  return updateGraphAt(project, active, (graph) => ({ ...graph, viewport: { x, y, zoom } }));
}

export function projectForSaving(project: ProjectDocument, active: CanvasLocation | null, viewport: Viewport | undefined): ProjectDocument {
  return normalizeProject(projectWithLiveViewport(project, active, viewport));
}

/** The open project as a save would write it, with the mounted canvas's live viewport. */
export function currentProjectForSaving(core: Pick<EditorCore, 'get' | 'derived' | 'runtime'>): ProjectDocument {
  return projectForSaving(core.get().document.project, core.derived().active, core.runtime.instance?.getViewport());
}

export interface SaveStart {
  state: RootState;
  /** The history revision that the saved file matches. */
  revision: number;
  project: ProjectDocument;
}

/**
 * Where every save starts: a title or text still being typed is committed
 * first, so that the file and the revision marked saved both hold it.
 */
export function beginSave(core: Pick<EditorCore, 'get' | 'derived' | 'runtime'>): SaveStart {
  commitPendingEdits();
  const state = core.get();
  return { state, revision: state.document.history.revision, project: currentProjectForSaving(core) };
}
