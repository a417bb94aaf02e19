// The whole editor state as the root lends it to automation and takes it back.
import type { ClipboardFragment } from '../../editing/clipboard';
import type { EditHistory } from '../../editing/history';
import type { CanvasLocation } from '../../editing/locations';
import type { NodeDefinition, ProjectDocument } from '../../model/records';
import { hasProjectFor } from './fileState';
import type { RootState } from './rootState';
import type { ViewState } from './viewState';

export interface EditorState {
  project: ProjectDocument;
  history: EditHistory;
  hasProject: boolean;
  location: CanvasLocation | null;
  subgraphTabs: CanvasLocation[];
  closedTabs: Set<string>;
  localTemplates: NodeDefinition[];
  builtins: NodeDefinition[];
  clipboard: ClipboardFragment | null;
  view: ViewState;
}

/** The record automation works on; the library lists come from the catalogs. */
export function lendEditorState(
  state: RootState,
  active: CanvasLocation | null,
  localTemplates: NodeDefinition[],
  builtins: NodeDefinition[],
): EditorState {
  return {
    project: state.document.project,
    history: state.document.history,
    hasProject: hasProjectFor(state.fileState),
    location: active,
    subgraphTabs: [...state.subgraphTabs],
    closedTabs: new Set(state.closedTabs),
    localTemplates,
    builtins,
    clipboard: state.clipboard,
    view: state.view,
  };
}
