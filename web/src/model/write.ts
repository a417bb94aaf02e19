// Writers: the project file (pretty for files, compact for the draft) and the
// node file, always in the schemas' key order.
import { exceedsGraphDepth, projectGraphLevels } from './readDepth';
import { INVALID_PROJECT_MESSAGE } from './readMessages';
import { parseNodeDefinition } from './read';
import type { NodeDefinition, ProjectDocument } from './records';
import { projectSchema } from './schemas';
import { normalizeProject } from './templates';

export {
  collectTemplates,
  definitionSignature,
  inferTemplateIds,
  mergeTemplateBundle,
  normalizeProject,
  removeTemplates,
} from './templates';

/**
 * The project file text: two-space indentation when `pretty`, no white space
 * otherwise, never a final line feed. Throws the schema's error for a project
 * that does not fit it.
 */
export function serializeProject(project: ProjectDocument, pretty = false): string {
  // The editor never builds deeper graphs; the guard keeps the recursive
  // steps below safe whatever reaches them.
  if (exceedsGraphDepth(projectGraphLevels(project as unknown as Record<string, unknown>))) {
    throw new Error(INVALID_PROJECT_MESSAGE);
  }
  const output = projectSchema.parse(normalizeProject(project));
  return pretty ? JSON.stringify(output, null, 2) : JSON.stringify(output);
}

/** The node file text: checked like a read, without `groupId`, with one final line feed. */
export function serializeNodeDefinition(definition: NodeDefinition): string {
  const { groupId: _groupId, ...file } = parseNodeDefinition(definition);
  return `${JSON.stringify(file, null, 2)}\n`;
}
