export { readStored, removeStored, writeStored } from '../host/storage';
export {
  WORKSPACE_DRAFT_KEY,
  initialWorkspace,
  loadWorkspaceDraft,
  saveWorkspaceDraft,
  type InitialWorkspace,
  type LoadedDraft,
  type WorkspaceDraft,
} from './workspaceDraft';
export { WIRE_ARROW_KEY, isWireArrow, loadWireArrowPreference, saveWireArrowPreference } from './wireArrowPreference';
export {
  RECENT_PROJECTS_KEY,
  RECENT_PROJECTS_LIMIT,
  cloudRecentKey,
  forgetCloudRecentProject,
  listRecentProjects,
  readRecentProjects,
  recentDisplayTarget,
  rememberRecentProject,
  writeRecentProjects,
  type RecentProject,
  type RecentProjectKind,
  type RecentSession,
} from './recentProjects';
