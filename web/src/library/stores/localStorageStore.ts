// A library in the browser's local storage: one key per folder and per file.
import { checkLibraryPath } from '../paths';
import type { LibraryEdit, LibraryListing, LibraryStore } from '../types';

export const FOLDER_KEY_PREFIX = 'kelvaris.node-library.folder:';
export const FILE_KEY_PREFIX = 'kelvaris.node-library.json:';
export const GROUP_NOT_EMPTY_MESSAGE = '分组仍包含文件。';
export const fileExistsMessage = (path: string) => `节点文件已存在 ${path}`;
export const cannotMoveMessage = (path: string) => `无法移动节点文件 ${path}`;

function keys(storage: Storage): string[] {
  const out: string[] = [];
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    if (key !== null) out.push(key);
  }
  return out;
}

export function localStorageLibraryStore(storage: Storage = localStorage): LibraryStore {
  return {
    async scan(): Promise<LibraryListing> {
      const listing: LibraryListing = { folders: [], files: [], errors: [] };
      for (const key of keys(storage)) {
        if (key.startsWith(FOLDER_KEY_PREFIX)) listing.folders.push(key.slice(FOLDER_KEY_PREFIX.length));
        else if (key.startsWith(FILE_KEY_PREFIX)) {
          listing.files.push({ path: key.slice(FILE_KEY_PREFIX.length), contents: storage.getItem(key) ?? '' });
        }
      }
      return listing;
    },
    async edit(edit: LibraryEdit): Promise<void> {
      const { path } = edit;
      const segments = checkLibraryPath(path);
      const fileKey = FILE_KEY_PREFIX + path;
      switch (edit.action) {
        case 'folder':
          for (let i = 1; i <= segments.length; i += 1) storage.setItem(FOLDER_KEY_PREFIX + segments.slice(0, i).join('/'), '');
          return;
        case 'remove-folder': {
          const inside = keys(storage).some(
            (key) => key.startsWith(`${FOLDER_KEY_PREFIX}${path}/`) || key.startsWith(`${FILE_KEY_PREFIX}${path}/`),
          );
          if (inside) throw new Error(GROUP_NOT_EMPTY_MESSAGE);
          storage.removeItem(FOLDER_KEY_PREFIX + path);
          return;
        }
        case 'remove':
          storage.removeItem(fileKey);
          return;
        case 'write':
          if (storage.getItem(fileKey) !== null) {
            if (edit.skipExisting) return;
            throw new Error(fileExistsMessage(path));
          }
          storage.setItem(fileKey, edit.contents ?? '');
          return;
        case 'replace':
        case 'move': {
          const destination = edit.destination ?? '';
          if (edit.action === 'replace' && destination === path) {
            storage.setItem(fileKey, edit.contents ?? '');
            return;
          }
          checkLibraryPath(destination);
          const old = storage.getItem(fileKey);
          if (old === null || storage.getItem(FILE_KEY_PREFIX + destination) !== null) throw new Error(cannotMoveMessage(path));
          storage.setItem(FILE_KEY_PREFIX + destination, edit.action === 'replace' ? (edit.contents ?? '') : old);
          storage.removeItem(fileKey);
          return;
        }
        default:
      }
    },
  };
}
