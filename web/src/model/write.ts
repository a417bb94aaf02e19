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

/** A compact project writer (see `createProjectWriter`). */
export interface ProjectWriter {
  (project: ProjectDocument): string;
  /**
   * Checks and writes ahead, while `more` answers true, the nodes, wires and
   * canvases of `project` it has no text for yet, so that writing it later
   * costs little; answers whether none is left.
   */
  prepare(project: ProjectDocument, more: () => boolean): boolean;
}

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
 *
 * Lists are also kept joined in runs of `run` items; a run whose items are
 * all the same objects keeps its text, and the runs are put together without
 * copying, so a large list is not joined again whole either.
 */
export function createProjectWriter(asString = false, run = 256): ProjectWriter {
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
  type Run = { items: readonly object[]; text: string };
  const runsOf = new Map<string, { runs: Run[]; text: string }>();
  const sameItems = (kept: Run | undefined, items: readonly object[], start: number, end: number) =>
    kept !== undefined && kept.items.length === end - start && kept.items.every((item, index) => item === items[start + index]);
  // A list whose runs all have their kept texts answers its kept text itself, so that an unchanged project's text is
  // known to be unchanged without comparing it whole (a selection replaces records but writes the same text).
  const list = (name: string, items: readonly object[], schema: { parse(value: unknown): unknown }) => {
    const before = runsOf.get(name);
    const previous = before?.runs ?? [];
    const runs: Run[] = [];
    let same = before !== undefined && previous.length === Math.ceil(items.length / run);
    // Concatenation, unlike joining, leaves the kept texts where they are.
    let text = '[';
    for (let start = 0; start < items.length; start += run) {
      const end = Math.min(start + run, items.length);
      const kept = previous[runs.length];
      let current: Run;
      if (sameItems(kept, items, start, end)) current = kept!;
      else {
        const part = items.slice(start, end);
        const written = part.map((item) => textOf(item, schema)).join(',');
        current = { items: part, text: kept?.text === written ? kept.text : written };
        same &&= current.text === kept?.text;
      }
      text += runs.length === 0 ? current.text : `,${current.text}`;
      runs.push(current);
    }
    const answer = same ? before!.text : `${text}]`;
    runsOf.set(name, { runs, text: answer });
    return { text: answer, same };
  };
  let lastText: { rest: string[]; text: string } | undefined;
  // The last project checked, with its normalized form: writing ahead in idle
  // slices and the write after them check a project once, not once a slice.
  let last: { project: ProjectDocument; normalized: ProjectDocument } | undefined;
  const checked = (project: ProjectDocument) => {
    if (last?.project === project) return last.normalized;
    if (exceedsGraphDepth(projectGraphLevels(project as unknown as Record<string, unknown>))) {
      throw new Error(INVALID_PROJECT_MESSAGE);
    }
    last = { project, normalized: normalizeProject(project) };
    return last.normalized;
  };
  const write = (project: ProjectDocument) => {
    // A write that fails part-way has kept the texts of some lists only: the next write compares with no earlier text.
    const previous = lastText;
    lastText = undefined;
    const normalized = checked(project);
    // Everything else goes through the whole schema, which also fixes the key order.
    const head = projectSchema.parse({ ...normalized, nodes: [], edges: [], canvases: [] }) as unknown as Record<string, unknown>;
    const lists: Record<string, { text: string; same: boolean }> = {
      nodes: list('nodes', normalized.nodes, graphNodeSchema),
      edges: list('edges', normalized.edges, wireSchema),
      canvases: list('canvases', normalized.canvases, canvasSchema),
    };
    // The rest is small: it is compared as text, the lists by whether they kept theirs.
    const rest: string[] = [];
    let text = '';
    for (const [key, value] of Object.entries(head)) {
      if (value === undefined) continue;
      const part = lists[key]?.text ?? encode(JSON.stringify(value));
      if (!(key in lists)) rest.push(key, part);
      text += `${text ? ',' : ''}${encode(JSON.stringify(key))}:${part}`;
    }
    const unchanged = previous !== undefined && Object.values(lists).every((entry) => entry.same) && previous.rest.join('\u0000') === rest.join('\u0000');
    lastText = unchanged ? previous : { rest, text: asString ? `"{${text}}"` : `{${text}}` };
    return lastText.text;
  };
  const prepare = (project: ProjectDocument, more: () => boolean) => {
    let normalized: ProjectDocument;
    try {
      normalized = checked(project);
    } catch {
      // The write itself reports it.
      return true;
    }
    const parts: [readonly object[], { parse(value: unknown): unknown }][] = [
      [normalized.nodes, graphNodeSchema],
      [normalized.edges, wireSchema],
      [normalized.canvases, canvasSchema],
    ];
    for (const [items, schema] of parts) {
      for (const item of items) {
        if (texts.has(item)) continue;
        if (!more()) return false;
        try {
          textOf(item, schema);
        } catch {
          // An item the schema refuses fails the write, which reports it.
          return true;
        }
      }
    }
    return true;
  };
  return Object.assign(write, { prepare });
}

/** The node file text: checked like a read, without `groupId`, with one final line feed. */
export function serializeNodeDefinition(definition: NodeDefinition): string {
  const { groupId: _groupId, ...file } = parseNodeDefinition(definition);
  return `${JSON.stringify(file, null, 2)}\n`;
}
