// Bringing a library's presets into a project: new presets come in, presets
// edited in the library replace untouched project copies, and a preset edited
// in the project since the last sync is never overwritten.
import { isReservedNodeTitle, isSystemNodeId, nameKey } from '../model/builtins';
import type { ProjectDocument, Template } from '../model/records';
import { catalogById, groupFolders, isSameLibraryEntry, projectLibraryEntries, type LibraryCatalog } from './catalog';
import { ensureLibraryGroups } from './groups';
import { libraryDirName } from './paths';

export function mergeLibraryIntoProject(project: ProjectDocument, catalog: LibraryCatalog, previous?: LibraryCatalog): ProjectDocument {
  const libraryGroups = ensureLibraryGroups(project.libraryGroups, catalog.folders);
  const groupOf = new Map<string, string>();
  for (const [id, folder] of groupFolders(libraryGroups)) groupOf.set(folder, id);

  const templates = new Map<string, Template>();
  const names = new Map<string, number>();
  const count = (key: string, delta: number) => names.set(key, (names.get(key) ?? 0) + delta);
  for (const template of project.templates) {
    if (templates.has(template.id)) continue;
    templates.set(template.id, template);
    count(nameKey(template.title), 1);
  }
  const own = new Map(projectLibraryEntries(project).map((entry) => [entry.definition.id, entry]));
  const before = previous ? catalogById(previous) : undefined;

  for (const entry of catalog.entries) {
    const { id, title } = entry.definition;
    if (isSystemNodeId(id)) continue;
    const mine = own.get(id);
    if (mine) {
      // Only a copy that still equals the library's previous version follows the library.
      const follows = before !== undefined && isSameLibraryEntry(mine, before.get(id)) && !isSameLibraryEntry(mine, entry);
      if (!follows) continue;
    }
    const key = nameKey(title);
    const current = templates.get(id);
    const currentKey = current && nameKey(current.title);
    const users = names.get(key) ?? 0;
    if (users > (currentKey === key ? 1 : 0) || isReservedNodeTitle(title)) continue;
    const group = groupOf.get(libraryDirName(entry.path));
    const { groupId: _groupId, ...definition } = entry.definition;
    templates.set(id, group === undefined ? definition : { ...definition, groupId: group });
    if (currentKey !== undefined) count(currentKey, -1);
    count(key, 1);
  }

  const merged = [...templates.values()];
  const unchanged =
    libraryGroups === project.libraryGroups &&
    merged.length === project.templates.length &&
    merged.every((template, i) => template === project.templates[i]);
  return unchanged ? project : { ...project, templates: merged, libraryGroups };
}
