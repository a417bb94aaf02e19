// The host's library folder: the host serialises edits and checks them itself.
import { invokeCommand } from '../../host';
import { checkLibraryEdit } from '../identity';
import type { LibraryEdit, LibraryListing, LibraryStore } from '../types';

/** Host errors arrive as plain texts; the editor shows errors by their message. */
function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}

export const desktopLibraryStore: LibraryStore = {
  scan: () => invokeCommand<LibraryListing>('library_list').catch((reason) => Promise.reject(asError(reason))),
  async edit(edit: LibraryEdit) {
    checkLibraryEdit(edit);
    await invokeCommand<null>('library_edit', { ...edit }).catch((reason) => Promise.reject(asError(reason)));
  },
};
