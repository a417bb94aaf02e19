// Settling a loaded document's templates against the local node library: the
// plan's project.load and the editor's "open" both pass through here.
import { conflictNames, listTemplateConflicts, replaceConflictingTemplates } from '../library';
import type { NodeDefinition, ProjectDocument } from '../model/records';
import { AutomationError } from './errors';

export type TemplateConflictChoice = 'project' | 'local';
export type LibraryDefinition = NodeDefinition & { id: string };

export const TEMPLATE_CONFLICT_PREFIX = '预定义节点定义不同：';

export interface SettledTemplates {
  project: ProjectDocument;
  /** Wires the replacement by library definitions removed; absent without a replacement. */
  removedEdges?: number;
  /** Set when templates differ and no choice was given: the conflicting names. */
  conflictNames?: string;
}

/**
 * The project with its templates settled: kept ("project"), replaced by the
 * library's definitions with their instances rebuilt ("local"), or, when they
 * differ and no choice was given, the names of the differing ones.
 */
export function settleTemplates(
  project: ProjectDocument,
  definitions: readonly LibraryDefinition[] | undefined,
  choice: TemplateConflictChoice | undefined,
): SettledTemplates {
  const conflicts = listTemplateConflicts(project, definitions ?? []);
  if (conflicts.length === 0) return { project };
  if (choice === undefined) return { project, conflictNames: conflictNames(conflicts) };
  return choice === 'local' ? replaceConflictingTemplates(project, conflicts) : { project };
}

/** The project a plan's project.load installs; differing templates without a choice fail the plan. */
export function resolveLoadedTemplates(
  project: ProjectDocument,
  definitions: readonly LibraryDefinition[] | undefined,
  choice: TemplateConflictChoice | undefined,
): ProjectDocument {
  const settled = settleTemplates(project, definitions, choice);
  if (settled.conflictNames !== undefined) throw new AutomationError('TEMPLATE_CONFLICT', TEMPLATE_CONFLICT_PREFIX + settled.conflictNames);
  return settled.project;
}
