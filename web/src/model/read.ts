// Readers of project and node documents: header, schema, structural rules and
// normalisation, ending in a clean record or one readable message.
import { PROJECT_FORMAT, PROJECT_VERSION, versionMessage } from './formats';
import { exceedsGraphDepth, exceedsJsonDepth, projectGraphLevels } from './readDepth';
import { schemaErrorMessage } from './readErrors';
import { createValidationState, validateDefinition, validateGraph } from './readGraph';
import {
  DUPLICATE_CANVAS_OR_GROUP_IDS_MESSAGE,
  DUPLICATE_TEMPLATE_IDS_MESSAGE,
  INVALID_JSON_MESSAGE,
  INVALID_NODE_FILE_MESSAGE,
  INVALID_PROJECT_MESSAGE,
  MISSING_LIBRARY_GROUP_MESSAGE,
  NOT_A_PROJECT_MESSAGE,
} from './readMessages';
import type { ProjectDocument, Template } from './records';
import { projectSchema, templateSchema } from './schemas';
import { inferTemplateIds } from './templates';

export { versionMessage } from './formats';
export { exceedsGraphDepth, exceedsJsonDepth } from './readDepth';
export { describeNodeProblem, schemaErrorMessage } from './readErrors';
export { createValidationState, parseGraph, validateDefinition, validateGraph, type ValidationState } from './readGraph';
export {
  findBoundaryNodes,
  hasEditablePorts,
  indexWiresByInput,
  inputKey,
  isDot,
  orderParentsFirst,
  retypeDots,
  supportsInEqualsOut,
} from './readGraphUtils';
export { dedupePortNames, isPortNameTaken, nextFreeName, normalizeDefinition } from './readPorts';

export interface ReadOptions {
  /** Every `templateId` must name one of the project's own templates (default true). */
  requireEmbeddedTemplates?: boolean;
  /** Called after a successful read with the number of wires dropped because a later one ended at the same input. */
  onRemovedInputEdges?: (count: number) => void;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function hasDuplicates(ids: readonly string[]): boolean {
  return new Set(ids).size !== ids.length;
}

/**
 * The JSON value of a project file's text. White space may lead, as trimStart
 * sees it (byte-order marks included), and the host's gate skips the same;
 * only JSON white space may follow. Throws the JSON message otherwise.
 */
export function readJsonText(text: string): unknown {
  const trimmed = text.trimStart();
  // JSON.parse copes with deep nesting, the recursive steps after it do not.
  if (exceedsJsonDepth(trimmed)) throw new Error(INVALID_JSON_MESSAGE);
  try {
    return JSON.parse(trimmed);
  } catch {
    throw new Error(INVALID_JSON_MESSAGE);
  }
}

/** Parses a project file's text (leading white space allowed) and reads it. */
export function parseProjectText(text: string, options: ReadOptions = {}): ProjectDocument {
  return parseProject(readJsonText(text), options);
}

/** The full project reader. */
export function parseProject(value: unknown, options: ReadOptions = {}): ProjectDocument {
  if (!isRecord(value) || value.format !== PROJECT_FORMAT || !Object.hasOwn(value, 'version')) {
    throw new Error(NOT_A_PROJECT_MESSAGE);
  }
  if (value.version !== PROJECT_VERSION) throw new Error(versionMessage('project', value.version));
  if (exceedsGraphDepth(projectGraphLevels(value))) throw new Error(INVALID_PROJECT_MESSAGE);

  const parsed = projectSchema.safeParse(value);
  if (!parsed.success) throw new Error(schemaErrorMessage(parsed.error.issues, value) ?? INVALID_PROJECT_MESSAGE);
  const project = parsed.data;

  const state = createValidationState(
    options.requireEmbeddedTemplates === false ? undefined : new Set(project.templates.map((template) => template.id)),
  );
  const main = validateGraph(project, false, state);
  if (hasDuplicates(project.templates.map((template) => template.id))) throw new Error(DUPLICATE_TEMPLATE_IDS_MESSAGE);
  if (
    hasDuplicates(project.canvases.map((canvas) => canvas.id)) ||
    hasDuplicates(project.libraryGroups.map((group) => group.id))
  ) {
    throw new Error(DUPLICATE_CANVAS_OR_GROUP_IDS_MESSAGE);
  }
  const groupIds = new Set(project.libraryGroups.map((group) => group.id));
  if (project.templates.some((template) => template.groupId !== undefined && !groupIds.has(template.groupId))) {
    throw new Error(MISSING_LIBRARY_GROUP_MESSAGE);
  }
  const checked: ProjectDocument = {
    ...main,
    templates: project.templates.map((template) => validateDefinition(template, state)),
    canvases: project.canvases.map((canvas) => ({ ...canvas, graph: validateGraph(canvas.graph, false, state) })),
  };
  const result = inferTemplateIds(checked);
  if (state.removedInputEdges > 0) options.onRemovedInputEdges?.(state.removedInputEdges);
  return result;
}

/** The reader of a node file, a library entry or a template. */
export function parseNodeDefinition(value: unknown): Template {
  if (isRecord(value) && exceedsGraphDepth([[value.subgraph, 1]])) throw new Error(INVALID_NODE_FILE_MESSAGE);
  const parsed = templateSchema.safeParse(value);
  if (!parsed.success) throw new Error(schemaErrorMessage(parsed.error.issues, value) ?? INVALID_NODE_FILE_MESSAGE);
  // No embedded template ids: references inside a packed definition are not checked.
  return validateDefinition(parsed.data, createValidationState());
}
