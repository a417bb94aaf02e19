// Writers: the project file (pretty for files, compact for the draft) and the
// node file, always in the schemas' key order.
import { exceedsGraphDepth, projectGraphLevels } from './readDepth';
import { INVALID_PROJECT_MESSAGE } from './readMessages';
import { parseNodeDefinition } from './read';
import type { NodeDefinition, ProjectDocument } from './records';
import { canvasSchema, graphNodeSchema, projectSchema, wireSchema } from './schemas';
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

/** The body of a JSON string literal holding `text`, without its quotes. */
const quoted = (text: string): string => JSON.stringify(text).slice(1, -1);

/**
 * A compact project writer whose text equals `serializeProject`'s. Projects
 * are immutable, so it keeps the text of every main-canvas node and wire and
 * of every canvas it wrote, by object: after an edit only what the edit
 * replaced is checked and written again.
 *
 * With `asString` it answers that text as a JSON string literal, equal to
 * `JSON.stringify` of it; the kept pieces are kept quoted, so a large
 * project is not escaped again as a whole on every write. Pieces are JSON
 * texts themselves (ASCII at their ends, no lone surrogate), so quoting them
 * one by one gives the same result as quoting the whole.
 */
export function createProjectWriter(asString = false): (project: ProjectDocument) => string {
  const encode = asString ? quoted : (text: string) => text;
  const texts = new WeakMap<object, string>();
  const textOf = (item: object, schema: { parse(value: unknown): unknown }): string => {
    let text = texts.get(item);
    if (text === undefined) {
      text = encode(JSON.stringify(schema.parse(item)));
      texts.set(item, text);
    }
    return text;
  };
  const list = (items: readonly object[], schema: { parse(value: unknown): unknown }) => `[${items.map((item) => textOf(item, schema)).join(',')}]`;
  return (project) => {
    if (exceedsGraphDepth(projectGraphLevels(project as unknown as Record<string, unknown>))) {
      throw new Error(INVALID_PROJECT_MESSAGE);
    }
    const normalized = normalizeProject(project);
    // Everything else goes through the whole schema, which also fixes the key order.
    const head = projectSchema.parse({ ...normalized, nodes: [], edges: [], canvases: [] }) as unknown as Record<string, unknown>;
    const lists: Record<string, string> = {
      nodes: list(normalized.nodes, graphNodeSchema),
      edges: list(normalized.edges, wireSchema),
      canvases: list(normalized.canvases, canvasSchema),
    };
    const fields: string[] = [];
    for (const [key, value] of Object.entries(head)) {
      if (value === undefined) continue;
      fields.push(`${encode(JSON.stringify(key))}:${lists[key] ?? encode(JSON.stringify(value))}`);
    }
    const text = `{${fields.join(',')}}`;
    return asString ? `"${text}"` : text;
  };
}

/** The node file text: checked like a read, without `groupId`, with one final line feed. */
export function serializeNodeDefinition(definition: NodeDefinition): string {
  const { groupId: _groupId, ...file } = parseNodeDefinition(definition);
  return `${JSON.stringify(file, null, 2)}\n`;
}
