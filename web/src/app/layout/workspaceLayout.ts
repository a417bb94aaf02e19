// Which side panels the workspace shows and how, from the editor's view state.
// The stylesheet does the arranging; these decide the classes and what is drawn.
import type { SidePanel } from '../state/viewState';

export interface WorkspaceInput {
  /** A canvas is active. */
  hasCanvas: boolean;
  compact: boolean;
  /** Full-screen canvas. */
  focus: boolean;
  panel: SidePanel;
  inspectorVisible: boolean;
}

export interface WorkspaceLayout {
  className: string;
  /** The library panel is open as a drawer (compact layout or full screen). */
  libraryDrawer: boolean;
  /** The properties panel is a column of the wide layout. */
  inspectorColumn: boolean;
  /** The properties panel is the compact layout's drawer. */
  inspectorDrawer: boolean;
  /** The properties panel is drawn at all. */
  inspectorShown: boolean;
  /** A drawer is open, so the backdrop covers the rest of the workspace. */
  backdrop: boolean;
}

export function workspaceLayout({ hasCanvas, compact, focus, panel, inspectorVisible }: WorkspaceInput): WorkspaceLayout {
  const libraryDrawer = hasCanvas && panel === 'library' && (compact || focus);
  const inspectorColumn = hasCanvas && !compact && inspectorVisible;
  const inspectorDrawer = hasCanvas && compact && panel === 'inspector';
  let className = 'workspace';
  if (!hasCanvas) className += ' workspace-no-canvas';
  else if (!inspectorColumn) className += ' workspace-no-inspector';
  if (focus && inspectorDrawer) className += ' workspace-fullscreen-inspector';
  return {
    className,
    libraryDrawer,
    inspectorColumn,
    inspectorDrawer,
    inspectorShown: inspectorColumn || inspectorDrawer,
    backdrop: libraryDrawer || inspectorDrawer,
  };
}

export function editorClassName(focus: boolean): string {
  return focus ? 'editor editor-focus' : 'editor';
}

export interface PropertiesToggleState {
  compact: boolean;
  panel: SidePanel;
  inspectorVisible: boolean;
}

/**
 * The toolbar's properties toggle: the drawer in the compact layout, the column
 * in the wide one. Returns the next panel and column state.
 */
export function toggleProperties({ compact, panel, inspectorVisible }: PropertiesToggleState): {
  panel: SidePanel;
  inspectorVisible: boolean;
} {
  if (compact) return { panel: panel === 'inspector' ? null : 'inspector', inspectorVisible };
  return { panel, inspectorVisible: !inspectorVisible };
}

/** What the toggle shows as expanded: the drawer when compact, else the column. */
export function propertiesToggleExpanded({ compact, panel, inspectorVisible }: PropertiesToggleState): boolean {
  return compact ? panel === 'inspector' : inspectorVisible;
}
