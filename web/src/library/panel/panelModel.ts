// What the library panel shows: the catalog as a folder tree in the interface
// language, and the entries a query keeps. The tree is built once per catalog
// and language; a keystroke in the search field only filters it.
import { translate } from '../../i18n';
import type { Template } from '../../model/records';
import { localizeSystemDefinition } from '../../model/systemDefinitions';
import type { LibraryCatalog } from '../catalog';
import { libraryBaseName, libraryDirName } from '../paths';

export interface PanelEntry {
  path: string;
  folder: string;
  /** As shown and added: built-in nodes in the interface language. */
  definition: Template;
  builtin: boolean;
  unsaved: boolean;
  /** The lower-case texts a query is looked for in. */
  search: string[];
}

export interface PanelFolderNode {
  path: string;
  name: string;
  /** Any unsaved preset lies in it or below, shown or not. */
  unsaved: boolean;
}

export interface PanelIndex {
  folders: Map<string, PanelFolderNode>;
  /** Child folder paths by parent folder ("" for the top level), in catalog order. */
  childFolders: Map<string, string[]>;
  /** Entries by folder, in catalog order. */
  entries: Map<string, PanelEntry[]>;
}

const COMMENT_WORDS = '注释 备注 文字说明';
const DOT_WORDS = '转接点 整理连线';

function push<T>(map: Map<string, T[]>, key: string, value: T): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

export function indexPanelCatalog(catalog: LibraryCatalog): PanelIndex {
  const unsavedIds = catalog.unsaved ?? new Set<string>();
  const comment = translate(COMMENT_WORDS).toLowerCase();
  const dot = translate(DOT_WORDS).toLowerCase();
  const entries = new Map<string, PanelEntry[]>();
  const unsavedFolders = new Set<string>();
  for (const entry of catalog.entries) {
    // Built-in entries alone have a colon in their path ("Basic/:source").
    const builtin = entry.path.includes('/:');
    const definition = builtin ? localizeSystemDefinition(entry.definition) : entry.definition;
    const folder = libraryDirName(entry.path);
    const unsaved = unsavedIds.has(definition.id);
    const search = [definition.title.toLowerCase()];
    if (definition.kind === 'comment') search.push(comment);
    if (definition.kind === 'dot') search.push(dot);
    push(entries, folder, { path: entry.path, folder, definition, builtin, unsaved, search });
    if (unsaved) for (let at = folder; at !== ''; at = libraryDirName(at)) unsavedFolders.add(at);
  }
  const childFolders = new Map<string, string[]>();
  const folders = new Map<string, PanelFolderNode>();
  for (const path of catalog.folders) {
    push(childFolders, libraryDirName(path), path);
    folders.set(path, { path, name: libraryBaseName(path), unsaved: unsavedFolders.has(path) });
  }
  return { folders, childFolders, entries };
}

/** The query as matched: trimmed and lower-cased; empty keeps everything. */
export function normalizeQuery(query: string): string {
  return query.trim().toLowerCase();
}

export function matchesQuery(entry: PanelEntry, query: string): boolean {
  return query === '' || entry.search.some((text) => text.includes(query));
}

/** The line under an entry's title. */
export function entrySubtitle(definition: Template): string {
  if (definition.kind === 'comment') return translate('文字说明');
  if (definition.kind === 'image') return translate('链接或嵌入图片');
  if (definition.kind === 'dot') return translate('整理连线');
  if (definition.table) return translate('{0} 行 · {1} 列', definition.table.rows, definition.table.columns);
  return translate('{0} 输入 · {1} 输出', definition.inputs.length, definition.outputs.length);
}

/** The entries of a folder that the query keeps. */
export function visibleEntries(index: PanelIndex, folder: string, query: string): PanelEntry[] {
  const all = index.entries.get(folder) ?? [];
  return query === '' ? all : all.filter((entry) => matchesQuery(entry, query));
}
