// The open document: the project, its undo history and the revision that
// matches what is stored. Every project change passes through `applyUpdate`.
import { createHistory, recordEdit, stepHistory, type EditHistory, type HistoryDirection } from '../../editing/history';
import type { ProjectDocument } from '../../model/records';
import { normalizeProject } from '../../model/write';

export interface DocumentState {
  project: ProjectDocument;
  history: EditHistory;
  /** The history revision that matches what is stored; -1 forces the unsaved state. */
  savedRevision: number;
}

export type ProjectUpdate = (project: ProjectDocument) => ProjectDocument;

/** A freshly installed document; one that starts out unsaved begins at revision 1. */
export function createDocumentState(project: ProjectDocument, dirty = false): DocumentState {
  return { project: normalizeProject(project), history: createHistory(dirty ? 1 : 0), savedRevision: 0 };
}

/**
 * Applies an update to the current project. The very same object back means
 * nothing changed. Unrecorded changes (the view alone) keep the history and so
 * the saved state as they were; recorded ones sharing a group merge into one
 * undo step.
 */
export function applyUpdate(document: DocumentState, update: ProjectUpdate, record = true, group?: unknown): DocumentState {
  const project = update(document.project);
  if (project === document.project) return document;
  if (!record) return { ...document, project };
  return { ...document, project, history: recordEdit(document.history, document.project, group) };
}

/** One undo or redo step; the same document when that stack is empty. */
export function stepDocument(document: DocumentState, direction: HistoryDirection): DocumentState {
  const step = stepHistory(document.history, document.project, direction);
  return step ? { ...document, project: step.project, history: step.history } : document;
}

export function isDocumentDirty(document: DocumentState): boolean {
  return document.history.revision !== document.savedRevision;
}

/** Marks the revision at which a save began as saved; later edits keep the document unsaved. */
export function markSaved(document: DocumentState, revision: number): DocumentState {
  return document.savedRevision === revision ? document : { ...document, savedRevision: revision };
}
