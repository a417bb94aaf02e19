// The workspace draft: the last local project with its unsaved state, kept in
// local storage so that a browser can pick up where it left off and the
// desktop can offer it for recovery.
import { isDesktop } from '../host';
import type { FileStateLabel } from './fileState';
import { createEmptyProject } from '../model/factories';
import { parseProjectText } from '../model/read';
import type { ProjectDocument } from '../model/records';
import { createSampleProject } from './sample';
import { createProjectWriter } from '../model/write';
import { readStored, writeStored } from '../host/storage';

export const WORKSPACE_DRAFT_KEY = 'kelvaris.workspace.v1';

export interface WorkspaceDraft {
  dirty: boolean;
  /** Compact project text. */
  contents: string;
}

export interface LoadedDraft {
  project: ProjectDocument;
  dirty: boolean;
  removedInputEdges: number;
}

export interface InitialWorkspace {
  project: ProjectDocument;
  dirty: boolean;
  source: FileStateLabel;
  removedInputEdges?: number;
}

export function loadWorkspaceDraft(): LoadedDraft | undefined {
  const text = readStored(WORKSPACE_DRAFT_KEY);
  if (!text) return undefined;
  try {
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== 'object' || stored === null) return undefined;
    const { contents, dirty } = stored as Partial<Record<keyof WorkspaceDraft, unknown>>;
    if (typeof contents !== 'string') return undefined;
    let removedInputEdges = 0;
    const project = parseProjectText(contents, {
      onRemovedInputEdges: (count) => {
        removedInputEdges = count;
      },
    });
    // Dropped wires mean the restored project differs from the stored one.
    return { project, dirty: dirty === true || removedInputEdges > 0, removedInputEdges };
  } catch {
    return undefined;
  }
}

export function initialWorkspace(desktop: boolean = isDesktop): InitialWorkspace {
  if (desktop) {
    // The empty name marks "no project open"; the draft is offered by the file menu instead.
    return { project: { ...createEmptyProject(), name: '' }, dirty: false, source: '未打开项目' };
  }
  const draft = loadWorkspaceDraft();
  if (draft) {
    return { project: draft.project, dirty: draft.dirty, source: '本地草稿', removedInputEdges: draft.removedInputEdges };
  }
  return { project: createSampleProject(), dirty: false, source: '示例项目' };
}

// The draft is written again after every change; the writer keeps the text of
// the nodes and wires that did not change, already quoted as the draft's
// `contents`, so a large project is neither written nor escaped again whole.
const writeDraftContents = createProjectWriter(true);

// The writer answers the very text it wrote last for an unchanged project. Wrapped once, the draft's text is then
// the same string as before too, which the keeper compares at once; a new wrapping would be compared character by
// character, a whole large project's worth after every selection.
let wrapped: { contents: string; dirty: boolean; text: string } | undefined;

/** The stored form of a draft (the JSON text of a `WorkspaceDraft`), or undefined when the project cannot be written. */
export function draftText(project: ProjectDocument, dirty: boolean): string | undefined {
  let contents: string;
  try {
    contents = writeDraftContents(project);
  } catch {
    return undefined;
  }
  if (wrapped?.contents !== contents || wrapped.dirty !== dirty) wrapped = { contents, dirty, text: `{"dirty":${dirty},"contents":${contents}}` };
  return wrapped.text;
}

/**
 * Stores the draft's text; answers whether it was stored. A store that fails
 * (storage full or refused) leaves the older draft as it was: restored, it is
 * marked unsaved like every draft, and loses less than restoring nothing.
 */
function storeDraft(text: string | undefined): boolean {
  return text !== undefined && writeStored(WORKSPACE_DRAFT_KEY, text);
}

export function saveWorkspaceDraft(project: ProjectDocument, dirty: boolean): void {
  storeDraft(draftText(project, dirty));
}

export interface DraftKeeper {
  /**
   * Stores the draft unless storage holds it already. With `always` (the page
   * is going away) it is stored whatever this keeper wrote last: another
   * window of the page may have written its own draft since, and the last
   * write wins. Answers whether storage holds the draft afterwards: false
   * when it refused the store (full, say) or the project could not be written.
   */
  keep(project: ProjectDocument, dirty: boolean, always?: boolean): boolean;
  /**
   * Writes ahead, while `more` answers true, the parts of the project's text
   * not written yet, so that keeping it later costs little; answers whether
   * none is left.
   */
  prepare(project: ProjectDocument, more: () => boolean): boolean;
  /** Milliseconds the last store took, text and storage together; undefined before the first. */
  lastStoreTime(): number | undefined;
  /**
   * Whether the project differs from the one last kept in its view (where the
   * canvas looks) alone; a store that storage refused counts as kept here, so
   * that the views after it wait for gestures as views do.
   */
  onlyViewChanged(project: ProjectDocument, dirty: boolean): boolean;
}

/** Whether two projects differ in nothing but their viewports. */
export function sameButViewport(a: ProjectDocument, b: ProjectDocument): boolean {
  const others = (project: ProjectDocument) => (Object.keys(project) as (keyof ProjectDocument)[]).filter((key) => key !== 'viewport');
  const keys = others(a);
  return keys.length === others(b).length && keys.every((key) => key in b && a[key] === b[key]);
}

/**
 * Keeps the draft up to date for one editor. Changes of the view alone (the
 * selection, say) give the same text: then nothing is written. `stored` is a
 * project and unsaved state already in storage as they are (the draft the
 * editor started from): keeping them again writes nothing, and a later
 * project whose text is the one in storage writes nothing either.
 */
export function createDraftKeeper(stored?: { project: ProjectDocument; dirty: boolean }): DraftKeeper {
  // `text` is what storage holds for `project`: undefined after a refused store, or before it is read for a restored draft.
  let last: { project: ProjectDocument; dirty: boolean; text?: string; stored: boolean } | undefined = stored && { ...stored, stored: true };
  // The text of a draft the editor started from is read from storage when first compared.
  let fromStorage = stored !== undefined;
  let storeTime: number | undefined;
  return {
    keep(project, dirty, always = false) {
      if (!always && last && last.project === project && last.dirty === dirty) return last.stored;
      const started = performance.now();
      const text = draftText(project, dirty);
      // Leaving, storage's own text is compared, not the one written last: another window may have written since.
      if (last && (always || fromStorage)) last.text = readStored(WORKSPACE_DRAFT_KEY);
      fromStorage = false;
      if (text !== undefined && text === last?.text) {
        last = { project, dirty, text, stored: true };
        return true;
      }
      const written = storeDraft(text);
      last = { project, dirty, text: written ? text : undefined, stored: written };
      storeTime = performance.now() - started;
      return written;
    },
    prepare: (project, more) => writeDraftContents.prepare(project, more),
    lastStoreTime: () => storeTime,
    onlyViewChanged: (project, dirty) => last !== undefined && last.dirty === dirty && last.project !== project && sameButViewport(last.project, project),
  };
}
