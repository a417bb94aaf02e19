// The whole editor state that the editor root lends to a plan and takes back,
// with the view settings it carries. The root keeps these as its own state;
// a plan works on a copy of this record.
import type { ClipboardFragment } from '../editing/clipboard';
import { createHistory, type EditHistory } from '../editing/history';
import { MAIN_LOCATION, type CanvasLocation } from '../editing/locations';
import { DEFAULT_WIRE_ARROW, type NodeDefinition, type ProjectDocument, type WireArrow } from '../model/records';

export type CanvasTool = 'pointer' | 'hand';
/** The side panel open as a drawer; null when none is. */
export type SidePanel = 'library' | 'inspector' | null;

export interface LibraryView {
  query: string;
  /** Folded folder paths. */
  folded: string[];
}

/** The editor's view settings: never part of the project, never undone. */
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

export function createLibraryView(): LibraryView {
  return { query: '', folded: [] };
}

export interface EditorState {
  project: ProjectDocument;
  history: EditHistory;
  /** False only while no project is open; absent counts as open. */
  hasProject?: boolean;
  /** The active canvas; null when none is open. */
  location: CanvasLocation | null;
  subgraphTabs: CanvasLocation[];
  /** Location keys of closed tabs. */
  closedTabs: ReadonlySet<string>;
  /** The local node library's definitions, in catalog order. */
  localTemplates?: (NodeDefinition & { id: string })[];
  /** The built-in definitions as the library panel shows them; the system definitions when absent. */
  builtins?: NodeDefinition[];
  clipboard?: ClipboardFragment | null;
  view: ViewState;
}

/** A fresh state around a project: main canvas open, default view, empty history. */
export function createEditorState(project: ProjectDocument): EditorState {
  return {
    project,
    history: createHistory(),
    location: MAIN_LOCATION,
    subgraphTabs: [],
    closedTabs: new Set(),
    view: { ...DEFAULT_VIEW_STATE, library: createLibraryView() },
  };
}
