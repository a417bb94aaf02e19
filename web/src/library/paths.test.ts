import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { checkLibraryPath, isValidLibraryPath, LIBRARY_PATH_MESSAGE } from './paths';

// Shared with the host's tests, whose column is `host`: the two rules differ
// only where the table says so.
interface Fixture {
  paths: { path: string; host: boolean; browser: boolean }[];
}
const { paths } = JSON.parse(
  readFileSync(new URL('../../../tests/fixtures/library_paths.json', import.meta.url), 'utf8'),
) as Fixture;

describe('library path rule', () => {
  it.each(paths)('$path: $browser', ({ path, browser }) => {
    expect(isValidLibraryPath(path)).toBe(browser);
    if (browser) expect(checkLibraryPath(path)).toEqual(path.split('/'));
    else expect(() => checkLibraryPath(path)).toThrow(LIBRARY_PATH_MESSAGE);
  });
});
