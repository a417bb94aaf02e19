// The project's library groups as folders: making, filling and removing them.
import { isBuiltinFolderPath, isSystemNodeId } from '../model/builtins';
import { createId } from '../model/ids';
import type { LibraryGroup, ProjectDocument } from '../model/records';
import { libraryGroupFolder } from './catalog';
import { READ_ONLY_MESSAGE } from './identity';
import { addFolderChain, checkLibraryPath, isWithinFolder, joinLibraryPath, libraryBaseName, libraryDirName } from './paths';

export const LIBRARY_ITEM_EXISTS_PREFIX = '节点库已存在同名项目 ';

type Groups = Pick<ProjectDocument, 'templates' | 'libraryGroups'>;

/** The groups, then a new group for every folder (and ancestor) that has none. */
export function ensureLibraryGroups(groups: readonly LibraryGroup[], folders: Iterable<string>): LibraryGroup[] {
  const collected = new Set<string>(groups.map(libraryGroupFolder));
  const known = new Set(collected);
  for (const folder of folders) {
    if (folder === '' || isBuiltinFolderPath(folder)) continue;
    addFolderChain(collected, folder);
  }
  const added: LibraryGroup[] = [];
  for (const folder of collected) {
    if (known.has(folder)) continue;
    added.push({ id: createId('library'), title: libraryBaseName(folder), path: folder });
  }
  return added.length === 0 ? (groups as LibraryGroup[]) : [...groups, ...added];
}

export function createLibraryGroupAt<P extends Groups>(project: P, path: string): P {
  checkLibraryPath(path);
  if (isBuiltinFolderPath(path)) throw new Error(READ_ONLY_MESSAGE);
  const libraryGroups = ensureLibraryGroups(project.libraryGroups, [path]);
  return libraryGroups === project.libraryGroups ? project : { ...project, libraryGroups };
}

/** The id of the group whose folder is the given one (the later of two). */
function groupAt(groups: readonly LibraryGroup[], folder: string): string | undefined {
  let id: string | undefined;
  for (const group of groups) if (libraryGroupFolder(group) === folder) id = group.id;
  return id;
}

/** Files the presets into a folder (the empty folder: ungrouped), making its groups. */
export function moveTemplatesToFolder<P extends Groups>(project: P, ids: Iterable<string>, folder: string): P {
  const moved = new Set(ids);
  if (isBuiltinFolderPath(folder) || [...moved].some(isSystemNodeId)) throw new Error(READ_ONLY_MESSAGE);
  const withGroups = folder === '' ? project : createLibraryGroupAt(project, folder);
  const target = folder === '' ? undefined : groupAt(withGroups.libraryGroups, folder);
  let changed = false;
  const templates = withGroups.templates.map((template) => {
    if (!moved.has(template.id) || template.groupId === target) return template;
    changed = true;
    if (target !== undefined) return { ...template, groupId: target };
    const { groupId: _groupId, ...rest } = template;
    return rest;
  });
  return changed ? { ...withGroups, templates } : withGroups;
}

/** Removes a folder's group: its subgroups move up a level, its presets to the parent folder. */
export function removeLibraryGroup<P extends Groups>(project: P, folder: string): P {
  if (isBuiltinFolderPath(folder)) throw new Error(READ_ONLY_MESSAGE);
  const parent = libraryDirName(folder);
  const base = parent === '' ? project : createLibraryGroupAt(project, parent);
  const removed = groupAt(base.libraryGroups, folder);
  const taken = new Set(base.libraryGroups.filter((group) => group.id !== removed).map(libraryGroupFolder));
  const libraryGroups: LibraryGroup[] = [];
  for (const group of base.libraryGroups) {
    if (group.id === removed) continue;
    const own = libraryGroupFolder(group);
    if (own === folder || !isWithinFolder(own, folder)) {
      libraryGroups.push(group);
      continue;
    }
    const path = joinLibraryPath(parent, own.slice(folder.length + 1));
    if (taken.has(path)) throw new Error(LIBRARY_ITEM_EXISTS_PREFIX + path);
    libraryGroups.push({ ...group, path });
  }
  const target = parent === '' ? undefined : groupAt(base.libraryGroups, parent);
  const templates = base.templates.map((template) => {
    if (removed === undefined || template.groupId !== removed) return template;
    if (target !== undefined) return { ...template, groupId: target };
    const { groupId: _groupId, ...rest } = template;
    return rest;
  });
  return { ...base, libraryGroups, templates };
}
