// The editor's view settings: never part of the project, never undone. The
// record is shared with automation, which owns its definition.
import type { WireArrow } from '../../model/records';
import { DEFAULT_VIEW_STATE, type ViewState } from '../../automation/editorState';

export {
  DEFAULT_VIEW_STATE,
  EMPTY_LIBRARY_VIEW,
  type CanvasTool,
  type LibraryView,
  type SidePanel,
  type ViewState,
} from '../../automation/editorState';

/** The view a window starts with: touch and narrow windows start panning. */
export function initialViewState(compact: boolean, wireArrow: WireArrow): ViewState {
  return { ...DEFAULT_VIEW_STATE, tool: compact ? 'hand' : 'pointer', wireArrow, library: { query: '', folded: [] } };
}
