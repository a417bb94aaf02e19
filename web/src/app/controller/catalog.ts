// The library panel's catalog as the editor uses it: the project's presets
// and the built-in nodes, marked against the active library.
import { buildPanelCatalog, type LibraryCatalog, type PanelCatalog } from '../../library';
import type { ProjectDocument, Template } from '../../model/records';
import { localizeSystemDefinition } from '../../model/systemDefinitions';

let cached: { templates: unknown; groups: unknown; library: unknown; catalog: PanelCatalog } | undefined;

/** Rebuilt only when the templates, the groups or the library catalog change. */
export function panelCatalogFor(project: Pick<ProjectDocument, 'templates' | 'libraryGroups'>, library: LibraryCatalog): PanelCatalog {
  if (cached?.templates === project.templates && cached.groups === project.libraryGroups && cached.library === library) return cached.catalog;
  const catalog = buildPanelCatalog(project, library);
  cached = { templates: project.templates, groups: project.libraryGroups, library, catalog };
  return catalog;
}

const isBuiltinPath = (path: string) => path.includes('/:');

/** The definitions of the entries with these paths, in catalog order, built-in ones in the interface language. */
export function definitionsAt(catalog: LibraryCatalog, paths: readonly string[]): Template[] {
  const wanted = new Set(paths);
  return catalog.entries
    .filter((entry) => wanted.has(entry.path))
    .map((entry) => (isBuiltinPath(entry.path) ? localizeSystemDefinition(entry.definition) : entry.definition));
}

/** The built-in definitions of the catalog, in the interface language. */
export function builtinDefinitions(catalog: LibraryCatalog): Template[] {
  return catalog.entries.filter((entry) => isBuiltinPath(entry.path)).map((entry) => localizeSystemDefinition(entry.definition));
}

/** The definition a double-clicked wire gets: the built-in dot, else the first dot preset. */
export function dotDefinition(catalog: LibraryCatalog): Template | undefined {
  const entry =
    catalog.entries.find((candidate) => isBuiltinPath(candidate.path) && candidate.definition.id === 'dot' && candidate.definition.kind === 'dot') ??
    catalog.entries.find((candidate) => candidate.definition.kind === 'dot');
  if (!entry) return undefined;
  return isBuiltinPath(entry.path) ? localizeSystemDefinition(entry.definition) : entry.definition;
}
