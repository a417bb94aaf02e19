// Library paths ("Folder/Sub/node.json"): the host's segment rule with one
// difference, U+007F to U+009F pass here. Every path the host accepts thus
// passes here and in every browser store; the reverse does not hold.
// tests/fixtures/library_paths.json holds each side's answer for each path,
// and the host's tests and these read it.
import { isSystemNodeId } from '../model/builtins';

export const LIBRARY_PATH_MESSAGE = '节点库路径包含无效的文件夹或文件名。';

/** The built-in folder's name as catalogs list it. */
export const BUILTIN_FOLDER = 'Basic';

/** The text after the last "/" (the whole text without one). */
export function libraryBaseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The folder part of a path: the text before the last "/", empty at the top level. */
export function libraryDirName(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

export function joinLibraryPath(folder: string, name: string): string {
  return folder ? `${folder}/${name}` : name;
}

export function isSystemDefinition(definition: { readonly id: string }): boolean {
  return isSystemNodeId(definition.id);
}

// Control characters U+0000 to U+001F and the eight characters that some
// file systems refuse. Unlike the host, U+007F to U+009F pass here.
const FORBIDDEN = /[\u0000-\u001f\\:*?"<>|]/;

function validSegment(segment: string): boolean {
  if (segment === '' || segment.startsWith('.')) return false;
  if (segment.endsWith('.') || segment.endsWith(' ')) return false;
  return !FORBIDDEN.test(segment);
}

/** The segments of a valid library path; throws the path message otherwise. */
export function checkLibraryPath(path: string): string[] {
  const segments = path.split('/');
  if (!segments.every(validSegment)) throw new Error(LIBRARY_PATH_MESSAGE);
  return segments;
}

/** The path passes `checkLibraryPath`. */
export function isValidLibraryPath(path: string): boolean {
  return path.split('/').every(validSegment);
}

/** Adds a valid folder path and each of its ancestors to the set. */
export function addFolderChain(folders: Set<string>, path: string): void {
  const segments = checkLibraryPath(path);
  for (let i = 1; i <= segments.length; i += 1) folders.add(segments.slice(0, i).join('/'));
}

/** The folder lies at or below `ancestor`. */
export function isWithinFolder(path: string, ancestor: string): boolean {
  return path === ancestor || path.startsWith(`${ancestor}/`);
}

// Made on first use: building a collator takes milliseconds the start-up need not spend.
let collator: Intl.Collator | undefined;

/** The locale-aware comparison every library list is sorted with. */
export function compareLibraryText(a: string, b: string): number {
  collator ??= new Intl.Collator();
  return collator.compare(a, b);
}
