// A library in a folder of the browser's file system: a folder the user
// granted, or the origin-private file system's "node-library".
import { writeToFileHandle } from '../../files/projectFiles';
import { checkLibraryPath, libraryBaseName, libraryDirName } from '../paths';
import type { LibraryEdit, LibraryListing, LibraryStore } from '../types';
import { fileExistsMessage } from './localStorageStore';

/** What the store needs of a directory handle (the asynchronous iteration is not in every DOM typing). */
export interface LibraryDirectoryHandle {
  readonly kind: 'directory';
  readonly name: string;
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<LibraryDirectoryHandle>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<FileSystemFileHandle>;
  removeEntry(name: string): Promise<void>;
  values(): AsyncIterable<LibraryDirectoryHandle | FileSystemFileHandle>;
}

const isJsonName = (name: string) => name.toLowerCase().endsWith('.json');

async function folderAt(root: LibraryDirectoryHandle, path: string, create: boolean): Promise<LibraryDirectoryHandle> {
  let folder = root;
  if (path === '') return folder;
  for (const segment of checkLibraryPath(path)) folder = await folder.getDirectoryHandle(segment, { create });
  return folder;
}

async function fileExists(folder: LibraryDirectoryHandle, name: string): Promise<boolean> {
  try {
    await folder.getFileHandle(name);
    return true;
  } catch (error) {
    if (error instanceof DOMException && error.name === 'NotFoundError') return false;
    throw error;
  }
}

/** Creates a file with the text; one already there fails unless `skipExisting` leaves it alone. */
async function createFile(root: LibraryDirectoryHandle, path: string, text: string, skipExisting = false): Promise<void> {
  const folder = await folderAt(root, libraryDirName(path), false);
  const name = libraryBaseName(path);
  if (await fileExists(folder, name)) {
    if (skipExisting) return;
    throw new Error(fileExistsMessage(path));
  }
  const handle = await folder.getFileHandle(name, { create: true });
  try {
    await writeToFileHandle(handle, text);
  } catch (error) {
    await folder.removeEntry(name).catch(() => undefined);
    throw error;
  }
}

async function removeAt(root: LibraryDirectoryHandle, path: string): Promise<void> {
  const folder = await folderAt(root, libraryDirName(path), false);
  await folder.removeEntry(libraryBaseName(path));
}

export function directoryLibraryStore(root: LibraryDirectoryHandle): LibraryStore {
  return {
    async scan(): Promise<LibraryListing> {
      const listing: LibraryListing = { folders: [], files: [], errors: [] };
      const stack: [LibraryDirectoryHandle, string][] = [[root, '']];
      while (stack.length > 0) {
        const [folder, prefix] = stack.pop()!;
        for await (const entry of folder.values()) {
          if (entry.name.startsWith('.')) continue;
          const path = prefix ? `${prefix}/${entry.name}` : entry.name;
          if (entry.kind === 'directory') {
            listing.folders.push(path);
            stack.push([entry, path]);
          } else if (isJsonName(entry.name)) {
            try {
              listing.files.push({ path, contents: await (await entry.getFile()).text() });
            } catch {
              listing.errors.push(path);
            }
          }
        }
      }
      return listing;
    },
    async edit(edit: LibraryEdit): Promise<void> {
      const { path } = edit;
      checkLibraryPath(path);
      switch (edit.action) {
        case 'folder':
          await folderAt(root, path, true);
          return;
        case 'write':
          await createFile(root, path, edit.contents ?? '', edit.skipExisting);
          return;
        case 'remove':
        case 'remove-folder':
          await removeAt(root, path);
          return;
        case 'move':
        case 'replace': {
          const destination = edit.destination ?? '';
          checkLibraryPath(destination);
          const source = await (await folderAt(root, libraryDirName(path), false)).getFileHandle(libraryBaseName(path));
          if (edit.action === 'replace' && destination === path) {
            await writeToFileHandle(source, edit.contents ?? '');
            return;
          }
          const text = edit.action === 'replace' ? (edit.contents ?? '') : await (await source.getFile()).text();
          await createFile(root, destination, text);
          try {
            await removeAt(root, path);
          } catch (error) {
            await removeAt(root, destination).catch(() => undefined);
            throw error;
          }
          return;
        }
        default:
      }
    },
  };
}
