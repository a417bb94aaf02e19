// Serialises a browser store's edits across tabs and applies the identity
// rules the host applies on the desktop.
import { checkLibraryEdit, checkNewDefinitionIdentity, checkReplacedDefinition } from '../identity';
import type { LibraryEdit, LibraryStore } from '../types';

export const LIBRARY_LOCK_NAME = 'kelvaris.node-library';

interface LockManagerLike {
  request<T>(name: string, callback: () => Promise<T>): Promise<T>;
}

function lockManager(): LockManagerLike | undefined {
  return typeof navigator === 'undefined' ? undefined : (navigator as { locks?: LockManagerLike }).locks;
}

export function lockedLibraryStore(store: LibraryStore, locks: LockManagerLike | undefined = lockManager()): LibraryStore {
  const guarded = async (edit: LibraryEdit): Promise<void> => {
    const needsScan = edit.action === 'replace' || edit.action === 'write';
    if (needsScan) {
      const { files, errors } = await store.scan();
      const contents = edit.contents ?? '';
      if (edit.action === 'replace') {
        checkReplacedDefinition(contents, files.find((file) => file.path === edit.path)?.contents);
      }
      // A write onto an existing file with skipExisting changes nothing; any
      // file a write creates obeys the id and name rules.
      const present = files.some((file) => file.path === edit.path) || errors.includes(edit.path);
      const skipped = edit.action === 'write' && edit.skipExisting === true && present;
      if (!skipped) {
        const others = edit.action === 'replace' ? files.filter((file) => file.path !== edit.path) : files;
        checkNewDefinitionIdentity(contents, others.map((file) => file.contents));
      }
    }
    await store.edit(edit);
  };
  return {
    scan: () => store.scan(),
    async edit(edit) {
      checkLibraryEdit(edit);
      if (locks) await locks.request(LIBRARY_LOCK_NAME, () => guarded(edit));
      else await guarded(edit);
    },
  };
}
