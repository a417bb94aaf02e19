import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { builtinLibrary, isBuiltinFolderPath, isReservedNodeTitle, isSystemNodeId, nameKey } from './builtins';
import { growthRatio } from './growth.testing';

// Shared with the host's tests, so both sides provably give the same answers.
interface Fixture {
  nameKeys: { input: string; key: string; reserved: boolean }[];
  folders: { path: string; reserved: boolean }[];
  ids: { id: string; system: boolean }[];
}
const fixture = JSON.parse(
  readFileSync(new URL('../../../tests/fixtures/name_keys.json', import.meta.url), 'utf8'),
) as Fixture;

describe('shared name rules', () => {
  it.each(fixture.nameKeys)('name key of $input', ({ input, key, reserved }) => {
    expect(nameKey(input)).toBe(key);
    expect(isReservedNodeTitle(input)).toBe(reserved);
  });

  it.each(fixture.folders)('folder $path', ({ path, reserved }) => {
    expect(isBuiltinFolderPath(path)).toBe(reserved);
  });

  it.each(fixture.ids)('id $id', ({ id, system }) => {
    expect(isSystemNodeId(id)).toBe(system);
  });
});

describe('isReservedNodeTitle', () => {
  it('compares with the given definitions by name key', () => {
    const items = [{ title: '  My Node ' }, { title: 'Other' }];
    expect(isReservedNodeTitle('my node', items)).toBe(true);
    expect(isReservedNodeTitle('\ufeffOTHER\u0085', new Set(items))).toBe(true);
    expect(isReservedNodeTitle('my nodes', items)).toBe(false);
  });
});

describe('builtinLibrary', () => {
  it('lists ten files in the one built-in folder, in order', () => {
    expect(builtinLibrary.folders).toEqual(['Basic']);
    expect(builtinLibrary.files.map((file) => file.path)).toEqual([
      'Basic/01-source.json', 'Basic/02-parameters.json', 'Basic/03-filter.json', 'Basic/04-merge.json',
      'Basic/05-math.json', 'Basic/06-output.json', 'Basic/07-comment.json', 'Basic/08-image.json',
      'Basic/09-table.json', 'Basic/10-dot.json',
    ]);
    expect(builtinLibrary.files.every((file) => file.group === 'Basic')).toBe(true);
  });

  it('gives the host the same titles: every title and Chinese title is reserved in the fixture', () => {
    const titles = builtinLibrary.files.flatMap(({ definition }) =>
      definition.titleZh === undefined ? [definition.title] : [definition.title, definition.titleZh],
    );
    expect(titles).toHaveLength(18);
    const reservedInFixture = new Set(fixture.nameKeys.filter((row) => row.reserved).map((row) => row.key));
    for (const title of titles) expect(reservedInFixture.has(nameKey(title))).toBe(true);
  });
});

describe('nameKey on long inputs', () => {
  it('stays linear on a long inner run of blanks', () => {
    const name = (blanks: number, variant = 0) => `a${' '.repeat(blanks)}b${variant}`;
    expect(nameKey(name(200_000))).toBe(name(200_000));
    // Linear: eight times the blanks cost about as much as the small name eight
    // times over; quadratic: eight times that.
    expect(growthRatio(nameKey, name, 150_000, 1_200_000)).toBeLessThan(3);
  });
});
