// Nesting guards that run before any recursive step, so a hostile document is
// refused with a message instead of exhausting the stack.
import { MAX_GRAPH_DEPTH, MAX_JSON_DEPTH } from './records';

const OPEN_BRACE = 0x7b;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACE = 0x7d;
const CLOSE_BRACKET = 0x5d;
const QUOTE = 0x22;
const BACKSLASH = 0x5c;

/** True when arrays and objects in the text nest `MAX_JSON_DEPTH` levels or more. */
export function exceedsJsonDepth(text: string, limit = MAX_JSON_DEPTH): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (inString) {
      if (code === BACKSLASH) i += 1;
      else if (code === QUOTE) inString = false;
    } else if (code === QUOTE) {
      inString = true;
    } else if (code === OPEN_BRACE || code === OPEN_BRACKET) {
      depth += 1;
      if (depth >= limit) return true;
    } else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
      depth -= 1;
    }
  }
  return false;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/**
 * True when a packed node's inside lies more than `MAX_GRAPH_DEPTH` levels
 * below the given graphs. Each entry is a graph value and its own level;
 * only task nodes nest (the schema recurses through nothing else).
 */
export function exceedsGraphDepth(graphs: Iterable<readonly [unknown, number]>, limit = MAX_GRAPH_DEPTH): boolean {
  const pending: Array<readonly [unknown, number]> = [...graphs];
  while (pending.length > 0) {
    const [graph, level] = pending.pop()!;
    if (level > limit) return true;
    if (!isObject(graph) || !Array.isArray(graph.nodes)) continue;
    for (const node of graph.nodes) {
      if (!isObject(node) || node.type !== 'task' || !isObject(node.data)) continue;
      if (node.data.subgraph !== undefined) pending.push([node.data.subgraph, level + 1]);
    }
  }
  return false;
}

/** The graphs of a project value with their levels: main canvas, canvases, templates' insides. */
export function projectGraphLevels(project: Record<string, unknown>): Array<readonly [unknown, number]> {
  const graphs: Array<readonly [unknown, number]> = [[project, 0]];
  if (Array.isArray(project.canvases)) {
    for (const canvas of project.canvases) if (isObject(canvas)) graphs.push([canvas.graph, 0]);
  }
  if (Array.isArray(project.templates)) {
    for (const template of project.templates) {
      if (isObject(template) && template.subgraph !== undefined) graphs.push([template.subgraph, 1]);
    }
  }
  return graphs;
}
