// Small builders for the library's tests.
import { template } from '../model/fixtures.testing';
import type { Template } from '../model/records';
import { serializeNodeDefinition } from '../model/write';
import type { LibraryFile, LibraryListing } from './types';

export function preset(id: string, title: string, overrides: Partial<Template> = {}): Template {
  return template(id, { title, ...overrides });
}

/** A node file's text for a preset. */
export function nodeText(id: string, title: string, overrides: Partial<Template> = {}): string {
  return serializeNodeDefinition(preset(id, title, overrides));
}

export function file(path: string, id: string, title = id, overrides: Partial<Template> = {}): LibraryFile {
  return { path, contents: nodeText(id, title, overrides) };
}

export function listing(files: LibraryFile[], folders: string[] = [], errors: string[] = []): LibraryListing {
  return { folders, files, errors };
}
