// Everything the editor root draws from, as one immutable record. Commands read
// the latest record and replace it; nothing else holds editor state.
import type { ClipboardFragment } from '../../editing/clipboard';
import { MAIN_LOCATION, type CanvasLocation } from '../../editing/locations';
import type { ProjectDocument, Position } from '../../model/records';
import type { MenuAnchor } from '../../ui/placement';
import type { InitialWorkspace } from '../../files/workspaceDraft';
import type { RecentProject } from '../../files/recentProjects';
import type { ProjectFileTarget } from '../../files/projectFiles';
import type { CanvasSnapshot } from '../../canvas/export';
import { createDocumentState, type DocumentState } from './documentState';
import { NO_PROJECT, type FileStateLabel } from '../../files/fileState';
import { removedEdgesMessage, type Toast } from '../dialogs';
import type { ViewState } from './viewState';
import type { TemplateConflict } from '../../library';
import type { CloudProjectSummary, CloudSession } from '../../cloud';

/** What the cloud dialog shows: the projects with open and delete, the list to open from, or the Save as form. */
export type CloudDialogView = 'projects' | 'open' | 'save-as';
/** The management page, the second one starting with the password form. */
export type ManagementView = 'account' | 'password';

/** The local document the first cloud project of a series replaced. */
export interface PreCloudSnapshot {
  /** Its project is the one that would have been saved (with the live viewport). */
  document: DocumentState;
  fileState: FileStateLabel;
  target: ProjectFileTarget | null;
}

/** The open conflict prompt and how to answer it. */
export interface PresetPrompt {
  conflicts: TemplateConflict[];
  choose(choice: 'project' | 'local' | null): void;
}

export type ReplaceActionKind = 'new' | 'open-local' | 'open-recent' | 'recover-draft' | 'logout' | 'save-as-local';

/**
 * An action that replaces the open document (or signs out), or a local Save
 * as, which makes the open project the local one that the draft keeps.
 */
export interface ReplaceAction {
  kind: ReplaceActionKind;
  item?: RecentProject;
  project?: ProjectDocument;
  removedInputEdges?: number;
  /** Asked about because it would overwrite the unsaved draft in storage, not unsaved changes of the open project. */
  replacesDraft?: boolean;
}

/** The question before the window closes on unsaved cloud work, and how to answer it. */
export interface LeavePrompt {
  answer(leave: boolean): void;
}

/** A captured canvas waiting in the export dialog, with the image's name. */
export interface PngExportRequest {
  snapshot: CanvasSnapshot;
  name: string;
}

/** The chooser's view, or a PNG export request. */
export type FileDialogState = 'open' | 'save-as' | PngExportRequest | null;

export interface CanvasMenuRequest {
  /** The canvas the menu was opened on. */
  location: CanvasLocation;
  anchor: MenuAnchor;
  source: 'canvas' | 'tab';
  /** The anchor in flow coordinates (canvas menus). */
  position?: Position;
}

export interface RootState {
  document: DocumentState;
  fileState: FileStateLabel;
  /** The chosen canvas; the active one is derived from it and the open tabs. */
  location: CanvasLocation | null;
  subgraphTabs: CanvasLocation[];
  closedTabs: ReadonlySet<string>;
  clipboard: ClipboardFragment | null;
  /** Raised on every install so that a fresh canvas mounts. */
  mount: number;
  view: ViewState;
  fileOperation: boolean;
  pendingReplace: ReplaceAction | null;
  leavePrompt: LeavePrompt | null;
  fileDialog: FileDialogState;
  searchOpen: boolean;
  canvasMenu: CanvasMenuRequest | null;
  notification: Toast | null;
  settingsOpen: boolean;
  /** The canvas draws every node, not only those in view, while the PNG export captures it. */
  drawAllNodes: boolean;
  /** Image link paths bound to files chosen in a browser. */
  browserFiles: ReadonlyMap<string, File>;
  /** Where the open local project is written back; none for a new, recovered or cloud project. */
  fileTarget: ProjectFileTarget | null;
  presetPrompt: PresetPrompt | null;
  /** The open cloud project; while it is set the open document is that project. */
  cloudProject: CloudProjectSummary | null;
  /** The cloud session, kept in memory only. */
  session: CloudSession | null;
  cloudDialog: CloudDialogView | null;
  management: ManagementView | null;
  firstSignInAdvice: boolean;
  preCloudSnapshot: PreCloudSnapshot | null;
}

export function createRootState(start: InitialWorkspace, view: ViewState): RootState {
  const removed = start.removedInputEdges ?? 0;
  return {
    document: createDocumentState(start.project, start.dirty),
    fileState: start.source,
    location: start.source === NO_PROJECT ? null : MAIN_LOCATION,
    subgraphTabs: [],
    closedTabs: new Set(),
    clipboard: null,
    mount: 0,
    view,
    fileOperation: false,
    pendingReplace: null,
    leavePrompt: null,
    fileDialog: null,
    searchOpen: false,
    canvasMenu: null,
    notification: removed > 0 ? { message: removedEdgesMessage(removed) } : null,
    settingsOpen: false,
    drawAllNodes: false,
    browserFiles: new Map(),
    fileTarget: null,
    presetPrompt: null,
    cloudProject: null,
    session: null,
    cloudDialog: null,
    management: null,
    firstSignInAdvice: false,
    preCloudSnapshot: null,
  };
}
