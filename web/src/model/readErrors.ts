// Turning schema problems into the one readable message a reader throws.
import type { z } from 'zod';
import { translate } from '../i18n';
import { UNKNOWN_NODE_TYPE_PREFIX, UNSUPPORTED_NODE_KIND_PREFIX } from './readMessages';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** "title (id)", the title, or the id: whatever the node offers. */
function nodeLabel(node: unknown): string {
  if (!isObject(node)) return '';
  const data = node.data;
  const title = textOf(isObject(data) && data.title !== undefined ? data.title : node.title);
  const id = typeof node.id === 'string' ? node.id : '';
  if (title && id && title !== id) return `${title} (${id})`;
  return title || id;
}

function valueText(value: unknown): string {
  if (value === null || typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') {
    return JSON.stringify(value);
  }
  return '?';
}

/** One message naming a bad value and the node it belongs to, in the current language. */
export function describeNodeProblem(prefix: string, value: unknown, node: unknown): string {
  const label = nodeLabel(node);
  return `${translate(prefix)}${valueText(value)}${label ? ` · ${label}` : ''}`;
}

function valueAt(root: unknown, path: readonly PropertyKey[]): unknown {
  let current = root;
  for (const key of path) {
    if (!isObject(current)) return undefined;
    current = current[key as string];
  }
  return current;
}

/**
 * The readable message for the first problem that has one: a bad format or
 * version, an unknown node type, an unsupported kind. Nothing otherwise, and
 * the caller falls back to its general message.
 */
export function schemaErrorMessage(problems: readonly z.core.$ZodIssue[], value: unknown): string | undefined {
  for (const problem of problems) {
    const path = problem.path;
    const last = path[path.length - 1];
    if (problem.message === UNKNOWN_NODE_TYPE_PREFIX) {
      // The union reports at the node, or at its `type` when that did not match.
      const nodePath = last === 'type' ? path.slice(0, -1) : path;
      const node = valueAt(value, nodePath);
      return describeNodeProblem(UNKNOWN_NODE_TYPE_PREFIX, isObject(node) ? node.type : undefined, node);
    }
    if (problem.message === UNSUPPORTED_NODE_KIND_PREFIX && last === 'kind') {
      const holderPath = path.slice(0, -1);
      // A kind inside a task node's data is reported with the task node.
      const inTaskData = holderPath[holderPath.length - 1] === 'data' && typeof holderPath[holderPath.length - 2] === 'number';
      const holder = valueAt(value, inTaskData ? holderPath.slice(0, -1) : holderPath);
      return describeNodeProblem(UNSUPPORTED_NODE_KIND_PREFIX, valueAt(value, path), holder);
    }
    if (last === 'format' || last === 'version') return problem.message;
  }
  return undefined;
}
