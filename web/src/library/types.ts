// The records every library store speaks: a scanned listing and one edit.

export interface LibraryFile {
  path: string;
  contents: string;
}

/** The folders, readable node files and unreadable node file paths of a library. */
export interface LibraryListing {
  folders: string[];
  files: LibraryFile[];
  errors: string[];
}

export type LibraryEditAction = 'folder' | 'remove-folder' | 'write' | 'replace' | 'remove' | 'move';

/** One change of a library; the desktop store passes it to the host as is. */
export interface LibraryEdit {
  action: LibraryEditAction;
  path: string;
  /** "replace" and "move": where the file ends up (may equal `path` for "replace"). */
  destination?: string;
  /** "write" and "replace": the node file text. */
  contents?: string;
  /** "write": an existing file is left alone and the edit succeeds. */
  skipExisting?: boolean;
}

export interface LibraryStore {
  scan(): Promise<LibraryListing>;
  /** Rejects with a Chinese source text or the platform's own message. */
  edit(edit: LibraryEdit): Promise<void>;
  /** Applies a list as one unit (the cloud store). */
  editAll?(edits: readonly LibraryEdit[]): Promise<void>;
}

export const EMPTY_LISTING: Readonly<LibraryListing> = Object.freeze({ folders: [], files: [], errors: [] });

/** Applies edits in order, as one unit where the store can; stops at the first failure. */
export async function applyLibraryEdits(store: LibraryStore, edits: readonly LibraryEdit[]): Promise<void> {
  if (edits.length === 0) return;
  if (store.editAll) {
    await store.editAll(edits);
    return;
  }
  for (const edit of edits) await store.edit(edit);
}
