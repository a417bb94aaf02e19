// The whole editor state as the root lends it to automation and takes it back.
import type { EditorState } from '../../automation/editorState';
import type { CanvasLocation } from '../../editing/locations';
import type { NodeDefinition } from '../../model/records';
import { hasProjectFor } from '../../files/fileState';
import type { RootState } from './rootState';

export type { EditorState } from '../../automation/editorState';

/** The record automation works on; the library lists come from the catalogs. */
export function lendEditorState(
  state: RootState,
  active: CanvasLocation | null,
  localTemplates: (NodeDefinition & { id: string })[],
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
