// An in-memory directory handle tree for the directory store's tests.
import { fakeFileHandle, type FakeFile } from '../../files/projectFiles.testing';
import type { LibraryDirectoryHandle } from './directoryStore';

const notFound = () => new DOMException('A requested file or directory could not be found.', 'NotFoundError');

export interface FakeDirectory extends LibraryDirectoryHandle {
  /** Every file below, by "/"-joined path, with its contents. */
  tree(): Record<string, string>;
}

export function fakeDirectory(name = 'root'): FakeDirectory {
  const folders = new Map<string, FakeDirectory>();
  const files = new Map<string, FakeFile>();
  const directory: FakeDirectory = {
    kind: 'directory',
    name,
    async getDirectoryHandle(child, options) {
      if (files.has(child)) throw new DOMException('It is a file.', 'TypeMismatchError');
      let folder = folders.get(child);
      if (!folder) {
        if (!options?.create) throw notFound();
        folder = fakeDirectory(child);
        folders.set(child, folder);
      }
      return folder;
    },
    async getFileHandle(child, options) {
      if (folders.has(child)) throw new DOMException('It is a folder.', 'TypeMismatchError');
      let file = files.get(child);
      if (!file) {
        if (!options?.create) throw notFound();
        file = fakeFileHandle('', {}, child);
        files.set(child, file);
      }
      return file.handle;
    },
    async removeEntry(child) {
      const folder = folders.get(child);
      if (folder && Object.keys(folder.tree()).length + [...(await entriesOf(folder))].length > 0) {
        throw new DOMException('The folder is not empty.', 'InvalidModificationError');
      }
      if (!folders.delete(child) && !files.delete(child)) throw notFound();
    },
    async *values() {
      for (const folder of folders.values()) yield folder;
      for (const file of files.values()) yield file.handle;
    },
    tree() {
      const out: Record<string, string> = {};
      for (const [child, file] of files) out[child] = file.contents();
      for (const [child, folder] of folders) for (const [path, text] of Object.entries(folder.tree())) out[`${child}/${path}`] = text;
      return out;
    },
  };
  return directory;
}

async function entriesOf(folder: LibraryDirectoryHandle): Promise<unknown[]> {
  const out: unknown[] = [];
  for await (const entry of folder.values()) out.push(entry);
  return out;
}
