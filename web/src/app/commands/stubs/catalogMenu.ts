// The canvas menu's entries, grouped by library folder: folders first, then
// the entries at the top level.
import type { Template } from '../../../model/records';
import { displayedDefinition, type CatalogEntry } from '../catalog';

export interface CatalogMenuFolder {
  folder: string;
  definitions: Template[];
}

function folderOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

export function catalogMenu(entries: readonly CatalogEntry[]): { folders: CatalogMenuFolder[]; top: Template[] } {
  const folders = new Map<string, Template[]>();
  const top: Template[] = [];
  for (const entry of entries) {
    const folder = folderOf(entry.path);
    const definition = displayedDefinition(entry);
    if (!folder) top.push(definition);
    else folders.set(folder, [...(folders.get(folder) ?? []), definition]);
  }
  return { folders: [...folders].map(([folder, definitions]) => ({ folder, definitions })), top };
}
