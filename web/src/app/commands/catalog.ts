// The node definitions the canvas menu and the dot insertion offer until the
// node library's catalog takes their place: the built-in nodes, then the
// project's own presets.
import { localizeSystemDefinition, systemDefinitions } from '../../model/systemDefinitions';
import type { ProjectDocument, Template } from '../../model/records';

export interface CatalogEntry {
  /** Library path; built-in entries use their "folder/:id" path. */
  path: string;
  definition: Template;
  builtin: boolean;
}

export function builtinCatalog(): CatalogEntry[] {
  return systemDefinitions.map(({ path, definition }) => ({ path, definition, builtin: true }));
}

export function projectCatalog(project: ProjectDocument): CatalogEntry[] {
  const groups = new Map(project.libraryGroups.map((group) => [group.id, group.title]));
  return project.templates.map((definition) => {
    const folder = definition.groupId === undefined ? undefined : groups.get(definition.groupId);
    return { path: folder ? `${folder}/${definition.id}` : definition.id, definition, builtin: false };
  });
}

/** A definition as it is added: built-in ones in the interface language. */
export function displayedDefinition(entry: CatalogEntry): Template {
  return entry.builtin ? localizeSystemDefinition(entry.definition) : entry.definition;
}

/** The definition a double-clicked wire gets: the built-in dot, else the first dot preset. */
export function dotDefinition(entries: readonly CatalogEntry[]): Template | undefined {
  const entry =
    entries.find((candidate) => candidate.builtin && candidate.definition.id === 'dot' && candidate.definition.kind === 'dot') ??
    entries.find((candidate) => candidate.definition.kind === 'dot');
  return entry && displayedDefinition(entry);
}
