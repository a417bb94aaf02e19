// The local library store of this setting: the host's folder on the desktop;
// in a browser a granted folder, the origin-private file system, or local storage.
import { isDesktop } from '../../host';
import type { LibraryStore } from '../types';
import { desktopLibraryStore } from './desktopStore';
import { directoryLibraryStore, type LibraryDirectoryHandle } from './directoryStore';
import { localStorageLibraryStore } from './localStorageStore';
import { lockedLibraryStore } from './lockedStore';

const DATABASE = 'kelvaris-node-library';
const PREFERENCES = 'preferences';
const FOLDER_KEY = 'folder';
const OPFS_FOLDER = 'node-library';

interface SavedFolderHandle extends LibraryDirectoryHandle {
  queryPermission?(descriptor: { mode: 'readwrite' }): Promise<PermissionState>;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** The directory handle a page stored as the library folder, if any; the program never stores one itself. */
export async function readSavedLibraryFolder(factory: IDBFactory | undefined = globalThis.indexedDB): Promise<SavedFolderHandle | undefined> {
  if (!factory) return undefined;
  const open = factory.open(DATABASE, 1);
  open.onupgradeneeded = () => {
    if (!open.result.objectStoreNames.contains(PREFERENCES)) open.result.createObjectStore(PREFERENCES);
  };
  const database = await request(open);
  try {
    const read = database.transaction(PREFERENCES, 'readonly').objectStore(PREFERENCES).get(FOLDER_KEY);
    const handle = (await request(read)) as SavedFolderHandle | undefined;
    return handle ?? undefined;
  } finally {
    database.close();
  }
}

async function granted(handle: SavedFolderHandle): Promise<boolean> {
  try {
    return (await handle.queryPermission?.({ mode: 'readwrite' })) === 'granted';
  } catch {
    return false;
  }
}

export async function openLibraryStore(): Promise<LibraryStore> {
  if (isDesktop) return desktopLibraryStore;
  const saved = await readSavedLibraryFolder().catch(() => undefined);
  if (saved && (await granted(saved))) return lockedLibraryStore(directoryLibraryStore(saved));
  let root: LibraryDirectoryHandle | undefined;
  try {
    root = (await navigator.storage?.getDirectory?.()) as unknown as LibraryDirectoryHandle | undefined;
  } catch {
    root = undefined;
  }
  if (!root) return lockedLibraryStore(localStorageLibraryStore());
  return lockedLibraryStore(directoryLibraryStore(await root.getDirectoryHandle(OPFS_FOLDER, { create: true })));
}
