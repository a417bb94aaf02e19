// The editor's view settings: never part of the project, never undone.
import { DEFAULT_WIRE_ARROW, type WireArrow } from '../../model/records';

export type CanvasTool = 'pointer' | 'hand';
/** The side panel open as a drawer; null when none is. */
export type SidePanel = 'library' | 'inspector' | null;

export interface LibraryView {
  query: string;
  /** Folded folder paths. */
  folded: string[];
}

export interface ViewState {
  tool: CanvasTool;
  wireArrow: WireArrow;
  /** Full-screen canvas. */
  focus: boolean;
  panel: SidePanel;
  inspectorVisible: boolean;
  /** The shortcuts dialog is open. */
  help: boolean;
  library: LibraryView;
}

export const EMPTY_LIBRARY_VIEW: Readonly<LibraryView> = Object.freeze({ query: '', folded: Object.freeze([]) as unknown as string[] });

export const DEFAULT_VIEW_STATE: Readonly<ViewState> = Object.freeze({
  tool: 'pointer',
  wireArrow: DEFAULT_WIRE_ARROW,
  focus: false,
  panel: null,
  inspectorVisible: true,
  help: false,
  library: EMPTY_LIBRARY_VIEW,
});

/** The view a window starts with: touch and narrow windows start panning. */
export function initialViewState(compact: boolean, wireArrow: WireArrow): ViewState {
  return { ...DEFAULT_VIEW_STATE, tool: compact ? 'hand' : 'pointer', wireArrow, library: { query: '', folded: [] } };
}
