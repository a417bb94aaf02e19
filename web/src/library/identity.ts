// Reading node file texts and the identity rules every browser store applies
// like the host: ids and names are unique, the built-in folder and the
// built-in definitions are read-only.
import { DUPLICATE_NODE_NAME_MESSAGE, isBuiltinFolderPath, isReservedNodeTitle } from '../model/builtins';
import { parseNodeDefinition } from '../model/read';
import { checkLibraryPath, isSystemDefinition } from './paths';
import type { LibraryEdit } from './types';

export const INVALID_NODE_JSON_MESSAGE = '节点文件不是有效的 JSON。';
export const READ_ONLY_MESSAGE = '系统节点分组为只读。';
export const DUPLICATE_ID_MESSAGE = '节点库已存在同 ID 定义，请刷新后再试。';
export const CHANGED_MESSAGE = '待保存节点的库文件已变化，请刷新后再试。';
export { DUPLICATE_NODE_NAME_MESSAGE };

export interface DefinitionIdentity {
  id: string;
  title: string;
}

/** The JSON of a node file's text; leading white space as trimStart sees it (byte-order marks included) is allowed, as on the host. */
export function parseLibraryFileText(text: string): unknown {
  try {
    return JSON.parse(text.trimStart());
  } catch {
    throw new Error(INVALID_NODE_JSON_MESSAGE);
  }
}

export function definitionIdentity(value: unknown): DefinitionIdentity | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { id, title } = value as Record<string, unknown>;
  return typeof id === 'string' && typeof title === 'string' ? { id, title } : undefined;
}

function identityOfText(text: string): DefinitionIdentity | undefined {
  try {
    return definitionIdentity(parseLibraryFileText(text));
  } catch {
    return undefined;
  }
}

/** The identities of the texts that have one. */
export function collectIdentities(texts: Iterable<string>): DefinitionIdentity[] {
  const identities: DefinitionIdentity[] = [];
  for (const text of texts) {
    const identity = identityOfText(text);
    if (identity) identities.push(identity);
  }
  return identities;
}

/** A new definition's id and name must not be taken by the other texts (ids are compared first). */
export function checkNewDefinitionIdentity(contents: string, otherTexts: Iterable<string>): void {
  const { id, title } = parseNodeDefinition(parseLibraryFileText(contents));
  const others = collectIdentities(otherTexts);
  if (others.some((other) => other.id === id)) throw new Error(DUPLICATE_ID_MESSAGE);
  if (isReservedNodeTitle(title, others)) throw new Error(DUPLICATE_NODE_NAME_MESSAGE);
}

/** A replace must find the stored file still holding the definition with the same id. */
export function checkReplacedDefinition(contents: string, stored: string | undefined): void {
  if (stored === undefined) throw new Error(CHANGED_MESSAGE);
  const next = parseNodeDefinition(parseLibraryFileText(contents));
  const current = parseNodeDefinition(parseLibraryFileText(stored));
  if (next.id !== current.id) throw new Error(CHANGED_MESSAGE);
}

/** The checks every store runs before an edit. */
export function checkLibraryEdit(edit: LibraryEdit): void {
  checkLibraryPath(edit.path);
  const target = 'destination' in edit && edit.destination !== undefined ? edit.destination : edit.path;
  checkLibraryPath(target);
  if (edit.action !== 'remove' && isBuiltinFolderPath(target)) throw new Error(READ_ONLY_MESSAGE);
  if (edit.contents !== undefined && isSystemDefinition(parseNodeDefinition(parseLibraryFileText(edit.contents)))) {
    throw new Error(READ_ONLY_MESSAGE);
  }
}
