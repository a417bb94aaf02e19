// The signed-in user's saved library on the cloud service. Every scan and
// every batch of edits starts from a fresh read; the revision read goes back
// with the write, so the service detects a change made elsewhere meanwhile.
import { invokeCommand, isDesktop } from '../../host';
import { translate, translateMessage } from '../../i18n';
import { isBuiltinFolderPath } from '../../model/builtins';
import { checkLibraryEdit, checkNewDefinitionIdentity, checkReplacedDefinition, definitionIdentity, parseLibraryFileText } from '../identity';
import { addFolderChain, checkLibraryPath, isSystemDefinition } from '../paths';
import type { LibraryEdit, LibraryFile, LibraryListing, LibraryStore } from '../types';
import { cannotMoveMessage, fileExistsMessage, GROUP_NOT_EMPTY_MESSAGE } from './localStorageStore';

export const SYSTEM_NODE_REMOVE_MESSAGE = '系统节点无法删除。';
export const CLOUD_COPY_FAILED_MESSAGE = '写入本机的云端节点库副本失败。';

/** The saved library as the cloud service keeps it. */
export interface SavedLibrary {
  revision: number;
  folders: string[];
  files: LibraryFile[];
}

/** What the store needs of a cloud session. */
export interface CloudLibrarySession {
  server: string;
  user: { id: string };
}

/** The two endpoints of the saved library. */
export interface SavedLibraryEndpoints<S extends CloudLibrarySession> {
  readSavedLibrary(session: S): Promise<SavedLibrary>;
  writeSavedLibrary(session: S, library: SavedLibrary): Promise<SavedLibrary>;
}

export interface CloudStoreOptions {
  /** On the desktop every scan leaves a copy of the library with the host. */
  desktop?: boolean;
  cacheAccount?(key: string, contents: string): Promise<unknown>;
}

/** A snapshot without built-in definitions, as a path-to-text map and a folder set. */
export interface FilteredLibrary {
  revision: number;
  folders: Set<string>;
  files: Map<string, string>;
}

function isBuiltinText(text: string): boolean {
  try {
    const identity = definitionIdentity(parseLibraryFileText(text));
    return identity !== undefined && isSystemDefinition(identity);
  } catch {
    return false;
  }
}

export function filterCloudListing(snapshot: SavedLibrary): FilteredLibrary {
  const files = new Map<string, string>();
  for (const file of snapshot.files) if (!isBuiltinText(file.contents)) files.set(file.path, file.contents);
  const folders = new Set<string>();
  for (const folder of snapshot.folders) {
    const keep = !isBuiltinFolderPath(folder) || [...files.keys()].some((path) => path.startsWith(`${folder}/`));
    if (keep) folders.add(folder);
  }
  return { revision: snapshot.revision, folders, files };
}

function snapshotOf(library: FilteredLibrary): SavedLibrary {
  return {
    revision: library.revision,
    folders: [...library.folders],
    files: [...library.files].map(([path, contents]) => ({ path, contents })),
  };
}

/** The lower-case hexadecimal SHA-256 of server, a line feed and the user id. */
export async function cloudAccountKey(session: CloudLibrarySession): Promise<string> {
  const bytes = new TextEncoder().encode(`${session.server}\n${session.user.id}`);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

function applyCloudEdit(library: FilteredLibrary, edit: LibraryEdit): void {
  checkLibraryEdit(edit);
  const { folders, files } = library;
  const { path } = edit;
  switch (edit.action) {
    case 'folder':
      addFolderChain(folders, path);
      return;
    case 'remove-folder': {
      const below = (entry: string) => entry.startsWith(`${path}/`);
      if ([...folders].some(below) || [...files.keys()].some(below)) throw new Error(GROUP_NOT_EMPTY_MESSAGE);
      folders.delete(path);
      return;
    }
    case 'write': {
      if (edit.skipExisting && files.has(path)) return;
      if (files.has(path) || folders.has(path)) throw new Error(fileExistsMessage(path));
      const contents = edit.contents ?? '';
      // Any file a write creates obeys the id and name rules, skipExisting or not.
      checkNewDefinitionIdentity(contents, files.values());
      files.set(path, contents);
      return;
    }
    case 'move':
    case 'replace': {
      const destination = edit.destination ?? '';
      checkLibraryPath(destination);
      const source = files.get(path);
      if (source === undefined || (destination !== path && files.has(destination)) || folders.has(destination)) {
        throw new Error(cannotMoveMessage(path));
      }
      let text = source;
      if (edit.action === 'replace') {
        text = edit.contents ?? '';
        checkReplacedDefinition(text, source);
        checkNewDefinitionIdentity(text, [...files].filter(([other]) => other !== path).map(([, contents]) => contents));
      }
      files.delete(path);
      files.set(destination, text);
      return;
    }
    case 'remove': {
      const text = files.get(path);
      if (text !== undefined && isBuiltinText(text)) throw new Error(SYSTEM_NODE_REMOVE_MESSAGE);
      files.delete(path);
      return;
    }
    default:
  }
}

export function cloudLibraryStore<S extends CloudLibrarySession>(
  session: S,
  endpoints: SavedLibraryEndpoints<S>,
  options: CloudStoreOptions = {},
): LibraryStore {
  const desktop = options.desktop ?? isDesktop;
  const cacheAccount = options.cacheAccount ?? ((key, contents) => invokeCommand('library_cache_account', { key, contents }));
  let key: Promise<string> | undefined;

  const read = async () => filterCloudListing(await endpoints.readSavedLibrary(session));

  const store: LibraryStore = {
    async scan(): Promise<LibraryListing> {
      const library = await read();
      if (desktop) {
        key ??= cloudAccountKey(session);
        try {
          await cacheAccount(await key, JSON.stringify(snapshotOf(library)));
        } catch (error) {
          const reason = error instanceof Error ? error.message : String(error);
          throw new Error(`${translate(CLOUD_COPY_FAILED_MESSAGE)} ${translateMessage(reason)}`);
        }
      }
      return { folders: [...library.folders], files: snapshotOf(library).files, errors: [] };
    },
    async editAll(edits) {
      const library = await read();
      for (const edit of edits) applyCloudEdit(library, edit);
      await endpoints.writeSavedLibrary(session, snapshotOf(library));
    },
    edit: (edit) => store.editAll!([edit]),
  };
  return store;
}
