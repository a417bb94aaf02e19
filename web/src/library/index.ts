// The node library: stores, catalog, exchange with projects, the controller and the panel.
export { EMPTY_CATALOG, buildLibraryCatalog, buildPanelCatalog, catalogById, scanCatalog, type LibraryCatalog, type LibraryEntry, type LibraryFileIssue, type PanelCatalog } from './catalog';
export { conflictNames, listTemplateConflicts, matchPorts, replaceConflictingTemplates, type TemplateConflict } from './conflicts';
export { createLibraryController, LibraryRescanError, type LibraryController, type LibraryControllerState } from './controller';
export { LIBRARY_DRAG_TYPE, hasLibraryDragData, libraryDropFolder, readLibraryDragPaths, setLibraryDragData } from './drag';
export { createLibraryGroupAt, ensureLibraryGroups, moveTemplatesToFolder, removeLibraryGroup } from './groups';
export { mergeLibraryIntoProject } from './merge';
export { AddNodeMenu, buildAddNodeMenuItems } from './panel/AddNodeMenu';
export { LibraryPanel, type LibraryPanelProps, type LibraryView } from './panel/LibraryPanel';
export { planTemplateSave } from './savePlan';
export { openLibraryStore } from './stores/openStore';
export { applyLibraryEdits, type LibraryEdit, type LibraryListing, type LibraryStore } from './types';
export { useLibraryState } from './useLibraryState';
