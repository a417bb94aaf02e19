// The edits that save chosen project presets into a library.
import { DUPLICATE_NODE_NAME_MESSAGE, isReservedNodeTitle, nameKey } from '../model/builtins';
import type { ProjectDocument } from '../model/records';
import { serializeNodeDefinition } from '../model/write';
import { catalogById, isSameLibraryEntry, projectLibraryEntries, type LibraryCatalog } from './catalog';
import { addFolderChain, joinLibraryPath, libraryBaseName, libraryDirName } from './paths';
import { fileExistsMessage } from './stores/localStorageStore';
import type { LibraryEdit } from './types';

export const PRESET_GONE_MESSAGE = '节点已不在当前库中，请刷新后再试。';
export const SAVED_FILE_UNREADABLE_MESSAGE = '待保存节点的库文件无法读取。';

export function planTemplateSave(
  project: Pick<ProjectDocument, 'templates' | 'libraryGroups'>,
  ids: Iterable<string>,
  catalog: LibraryCatalog,
): LibraryEdit[] {
  const presets = new Map(projectLibraryEntries(project).map((entry) => [entry.definition.id, entry]));
  const stored = catalogById(catalog);
  const folders = new Set(catalog.folders);
  const taken = new Set<string>([...catalog.entries.map((entry) => entry.path), ...catalog.errors.map((issue) => issue.path)]);
  const nameOwners = new Map<string, string>();
  for (const entry of catalog.entries) nameOwners.set(nameKey(entry.definition.title), entry.definition.id);

  const edits: LibraryEdit[] = [];
  for (const id of ids) {
    const preset = presets.get(id);
    if (!preset) throw new Error(PRESET_GONE_MESSAGE);
    const existing = stored.get(id);
    if (isSameLibraryEntry(preset, existing)) continue;
    if (catalog.errors.some((issue) => issue.id === id)) throw new Error(SAVED_FILE_UNREADABLE_MESSAGE);
    const { title } = preset.definition;
    const key = nameKey(title);
    const owner = nameOwners.get(key);
    if ((owner !== undefined && owner !== id) || isReservedNodeTitle(title)) throw new Error(DUPLICATE_NODE_NAME_MESSAGE);

    const folder = libraryDirName(preset.path);
    const target = joinLibraryPath(folder, existing ? libraryBaseName(existing.path) : `${id}.json`);
    if (target !== existing?.path && (taken.has(target) || folders.has(target))) throw new Error(fileExistsMessage(target));
    if (folder !== '' && !folders.has(folder)) {
      edits.push({ action: 'folder', path: folder });
      addFolderChain(folders, folder);
    }
    const contents = serializeNodeDefinition(preset.definition);
    edits.push(existing ? { action: 'replace', path: existing.path, destination: target, contents } : { action: 'write', path: target, contents });

    if (existing) {
      taken.delete(existing.path);
      const oldKey = nameKey(existing.definition.title);
      if (nameOwners.get(oldKey) === id) nameOwners.delete(oldKey);
    }
    taken.add(target);
    nameOwners.set(key, id);
  }
  return edits;
}
