// A scanned library as a checked, sorted catalog, and the catalog the library
// panel shows: the project's presets and the built-in nodes, each preset
// marked when the library does not hold the same definition.
import { isSystemNodeId } from '../model/builtins';
import { parseNodeDefinition } from '../model/read';
import type { LibraryGroup, ProjectDocument, Template } from '../model/records';
import { systemDefinitions } from '../model/systemDefinitions';
import { definitionSignature } from '../model/templates';
import { definitionIdentity, parseLibraryFileText } from './identity';
import {
  BUILTIN_FOLDER,
  LIBRARY_PATH_MESSAGE,
  addFolderChain,
  checkLibraryPath,
  compareLibraryText,
  isValidLibraryPath,
  joinLibraryPath,
  libraryDirName,
} from './paths';
import { isBuiltinFolderPath } from '../model/builtins';
import type { LibraryListing, LibraryStore } from './types';

export interface LibraryEntry {
  /** The file's library path; "Basic/:id" for a built-in node. */
  path: string;
  definition: Template;
}

export interface LibraryFileIssue {
  path: string;
  /** The file's id, when its JSON had a string id and title. */
  id?: string;
  message: string;
}

export interface LibraryCatalog {
  folders: string[];
  /** The ten built-in definitions first, then the others. */
  entries: LibraryEntry[];
  errors: LibraryFileIssue[];
  /** The panel catalog's presets whose library copy is missing or different. */
  unsaved?: ReadonlySet<string>;
}

/** The library panel's catalog: it always knows which presets are unsaved. */
export type PanelCatalog = LibraryCatalog & { unsaved: ReadonlySet<string> };

export const UNREADABLE_FILE_MESSAGE = '节点文件无法读取';
export const DUPLICATE_FILE_ID_MESSAGE = '重复的节点 ID';
const PRESETS_FOLDER = 'Presets';

export const EMPTY_CATALOG: Readonly<LibraryCatalog> = Object.freeze({ folders: [], entries: [], errors: [] });

const builtinEntries = (): LibraryEntry[] => systemDefinitions.map(({ path, definition }) => ({ path, definition }));

const byPath = (a: { path: string }, b: { path: string }) => compareLibraryText(a.path, b.path);

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function withoutGroupId(definition: Template): Template {
  if (definition.groupId === undefined) return definition;
  const { groupId: _groupId, ...rest } = definition;
  return rest;
}

/**
 * The listing's folders, sorted: "Basic" always; "Presets" only when something
 * lies in it; a folder the path rule refuses (made by hand outside the editor)
 * is reported once, at its topmost refused level, and left out.
 */
function catalogFolders(listing: LibraryListing, errors: LibraryFileIssue[]): string[] {
  const below = `${PRESETS_FOLDER}/`;
  const presetsUsed =
    listing.files.some((file) => file.path.startsWith(below)) || listing.folders.some((folder) => folder.startsWith(below));
  const folders = new Set<string>([BUILTIN_FOLDER]);
  for (const folder of listing.folders) {
    if (folder === PRESETS_FOLDER && !presetsUsed) continue;
    if (isValidLibraryPath(folder)) {
      folders.add(folder);
      continue;
    }
    const parent = libraryDirName(folder);
    if (parent === '' || isValidLibraryPath(parent)) errors.push({ path: folder, message: LIBRARY_PATH_MESSAGE });
  }
  return [...folders].sort(compareLibraryText);
}

export function buildLibraryCatalog(listing: LibraryListing): LibraryCatalog {
  const entries = builtinEntries();
  const errors: LibraryFileIssue[] = listing.errors.map((path) => ({ path, message: UNREADABLE_FILE_MESSAGE }));
  const seen = new Set<string>();
  for (const file of [...listing.files].sort(byPath)) {
    let id: string | undefined;
    try {
      checkLibraryPath(file.path);
      const value = parseLibraryFileText(file.contents);
      id = definitionIdentity(value)?.id;
      // A stored copy of a built-in node is neither listed nor reported.
      if (id !== undefined && isSystemNodeId(id)) continue;
      const definition = withoutGroupId(parseNodeDefinition(value));
      if (seen.has(definition.id)) throw new Error(DUPLICATE_FILE_ID_MESSAGE);
      seen.add(definition.id);
      entries.push({ path: file.path, definition });
    } catch (error) {
      errors.push(id === undefined ? { path: file.path, message: messageOf(error) } : { path: file.path, id, message: messageOf(error) });
    }
  }
  const folders = catalogFolders(listing, errors);
  return { folders, entries, errors };
}

export async function scanCatalog(store: LibraryStore): Promise<LibraryCatalog> {
  return buildLibraryCatalog(await store.scan());
}

/** Entries by definition id; the later of two equal ids wins. */
export function catalogById(catalog: LibraryCatalog): Map<string, LibraryEntry> {
  return new Map(catalog.entries.map((entry) => [entry.definition.id, entry]));
}

// Characters a folder name cannot hold; a title made into a folder gets "_" for them.
const UNSAFE_IN_FOLDER = /[\\/:*?"<>|\u0000-\u001f]/g;

/** The library folder a group stands for: its path, else its title made safe, else its id. */
export function libraryGroupFolder(group: LibraryGroup): string {
  if (group.path !== undefined && isValidLibraryPath(group.path)) return group.path;
  const fromTitle = group.title.replace(UNSAFE_IN_FOLDER, '_').replace(/[. ]+$/, '').trim();
  if (fromTitle !== '' && isValidLibraryPath(fromTitle)) return fromTitle;
  return group.id;
}

/** The folder of each group by id. */
export function groupFolders(groups: readonly LibraryGroup[]): Map<string, string> {
  return new Map(groups.map((group) => [group.id, libraryGroupFolder(group)]));
}

/** The project's presets as library entries: each in its group's folder, named by its id. */
export function projectLibraryEntries(project: Pick<ProjectDocument, 'templates' | 'libraryGroups'>): LibraryEntry[] {
  const folders = groupFolders(project.libraryGroups);
  const entries: LibraryEntry[] = [];
  for (const template of project.templates) {
    if (isSystemNodeId(template.id)) continue;
    let folder = template.groupId === undefined ? '' : (folders.get(template.groupId) ?? '');
    if (isBuiltinFolderPath(folder)) folder = '';
    entries.push({ definition: template, path: joinLibraryPath(folder, `${template.id}.json`) });
  }
  return entries;
}

// Signatures are costly to compute and definitions are immutable values.
const signatures = new WeakMap<object, string | null>();

function signatureOf(definition: Template): string | null {
  let signature = signatures.get(definition);
  if (signature === undefined) {
    try {
      signature = definitionSignature(definition);
    } catch {
      signature = null;
    }
    signatures.set(definition, signature);
  }
  return signature;
}

/** Both entries lie in one folder and hold the same definition (file names do not count). */
export function isSameLibraryEntry(a: LibraryEntry, b: LibraryEntry | undefined): boolean {
  if (!b || libraryDirName(a.path) !== libraryDirName(b.path)) return false;
  const signature = signatureOf(a.definition);
  return signature !== null && signature === signatureOf(b.definition);
}

export function buildPanelCatalog(
  project: Pick<ProjectDocument, 'templates' | 'libraryGroups'>,
  library: LibraryCatalog,
): PanelCatalog {
  const own = projectLibraryEntries(project).sort(byPath);
  const folderSet = new Set<string>([BUILTIN_FOLDER]);
  for (const group of project.libraryGroups) {
    const folder = libraryGroupFolder(group);
    if (!isBuiltinFolderPath(folder)) addFolderChain(folderSet, folder);
  }
  const inLibrary = catalogById(library);
  const unsaved = new Set<string>();
  for (const entry of own) if (!isSameLibraryEntry(entry, inLibrary.get(entry.definition.id))) unsaved.add(entry.definition.id);
  return {
    folders: [...folderSet].sort(compareLibraryText),
    entries: [...builtinEntries(), ...own],
    errors: library.errors,
    unsaved,
  };
}
