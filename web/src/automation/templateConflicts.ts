// Settling a loaded document's templates against the local node library: the
// plan's project.load and the editor's "open" both pass through here. The
// comparison itself belongs to the node library, which is not in this version
// yet: a document without templates needs none, one with templates is refused
// until the library can be compared.
import type { NodeDefinition, ProjectDocument } from '../model/records';
import { AutomationError } from './errors';

export type TemplateConflictChoice = 'project' | 'local';

export const LIBRARY_UNAVAILABLE_MESSAGE = '节点库尚不可用，无法比较预定义节点。';
export const TEMPLATE_CONFLICT_PREFIX = '预定义节点定义不同：';

export interface SettledTemplates {
  project: ProjectDocument;
  /** Wires the replacement by library definitions removed; absent without a replacement. */
  removedEdges?: number;
  /** Set when templates differ and no choice was given: the conflicting names. */
  conflictNames?: string;
}

export function settleTemplates(
  project: ProjectDocument,
  _definitions: readonly NodeDefinition[] | undefined,
  _choice: TemplateConflictChoice | undefined,
): SettledTemplates {
  if (project.templates.length === 0) return { project };
  throw new Error(LIBRARY_UNAVAILABLE_MESSAGE);
}

/** The project a plan's project.load installs; differing templates without a choice fail the plan. */
export function resolveLoadedTemplates(
  project: ProjectDocument,
  definitions: readonly NodeDefinition[] | undefined,
  choice: TemplateConflictChoice | undefined,
): ProjectDocument {
  const settled = settleTemplates(project, definitions, choice);
  if (settled.conflictNames !== undefined) throw new AutomationError('TEMPLATE_CONFLICT', TEMPLATE_CONFLICT_PREFIX + settled.conflictNames);
  return settled.project;
}
