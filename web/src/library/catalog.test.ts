import { describe, expect, it } from 'vitest';
import { project } from '../model/fixtures.testing';
import { buildLibraryCatalog, buildPanelCatalog, libraryGroupFolder } from './catalog';
import { LIBRARY_PATH_MESSAGE } from './paths';
import { file, listing, nodeText, preset } from './library.testing';

const userEntries = (catalog: { entries: { path: string }[] }) => catalog.entries.slice(10).map((entry) => entry.path);

describe('buildLibraryCatalog', () => {
  it('lists the built-ins first, then valid files sorted by path, and reports the rest', () => {
    const catalog = buildLibraryCatalog(
      listing(
        [
          file('b.json', 'x', 'B'),
          file('a.json', 'x', 'A'),
          { path: 'broken.json', contents: '{' },
          { path: 'source-copy.json', contents: nodeText('source', 'Data Source') },
          { path: 'bad-kind.json', contents: JSON.stringify({ id: 'k', title: 'K', kind: 'chart' }) },
          { path: 'Tools/t.json', contents: `\ufeff  ${nodeText('t', 'Tool', { groupId: 'g' })}` },
        ],
        ['Tools'],
        ['gone.json'],
      ),
    );
    expect(catalog.entries.slice(0, 10).map((entry) => entry.path)).toEqual(expect.arrayContaining(['Basic/:source', 'Basic/:dot']));
    expect(userEntries(catalog)).toEqual(['a.json', 'Tools/t.json']);
    expect(catalog.entries.at(-1)!.definition.groupId).toBeUndefined();
    expect(catalog.errors[0]).toEqual({ path: 'gone.json', message: '节点文件无法读取' });
    expect(catalog.errors).toEqual(
      expect.arrayContaining([
        { path: 'b.json', id: 'x', message: '重复的节点 ID' },
        { path: 'bad-kind.json', id: 'k', message: expect.stringContaining('chart') },
        { path: 'broken.json', message: '节点文件不是有效的 JSON。' },
      ]),
    );
    expect(catalog.errors.map((issue) => issue.path).sort()).toEqual(['b.json', 'bad-kind.json', 'broken.json', 'gone.json']);
    expect(catalog.folders).toEqual(['Basic', 'Tools']);
  });

  it('shows an empty Presets folder only once something lies in it', () => {
    expect(buildLibraryCatalog(listing([], ['Presets'])).folders).toEqual(['Basic']);
    expect(buildLibraryCatalog(listing([], ['Presets', 'Presets/Sub'])).folders).toEqual(['Basic', 'Presets', 'Presets/Sub']);
    expect(buildLibraryCatalog(listing([file('Presets/p.json', 'p')], ['Presets'])).folders).toEqual(['Basic', 'Presets']);
  });

  it('reports a folder the path rule refuses once and leaves it and what lies in it out', () => {
    const catalog = buildLibraryCatalog(listing([file('Data: raw/x.json', 'x'), file('ok.json', 'ok')], ['Data: raw', 'Data: raw/deep', 'Fine']));
    expect(catalog.folders).toEqual(['Basic', 'Fine']);
    expect(userEntries(catalog)).toEqual(['ok.json']);
    expect(catalog.errors).toEqual([
      { path: 'Data: raw/x.json', message: LIBRARY_PATH_MESSAGE },
      { path: 'Data: raw', message: LIBRARY_PATH_MESSAGE },
    ]);
  });
});

describe('libraryGroupFolder', () => {
  it.each([
    [{ id: 'g', title: 'T', path: 'A/B' }, 'A/B'],
    [{ id: 'g', title: 'A/B: c.' }, 'A_B_ c'],
    [{ id: 'g', title: '...' }, 'g'],
    [{ id: 'g', title: 'T', path: 'bad//path' }, 'T'],
  ])('%o maps to %s', (group, folder) => {
    expect(libraryGroupFolder(group)).toBe(folder);
  });
});

describe('buildPanelCatalog', () => {
  it("shows the project's presets in their folders and marks those the library lacks or holds differently", () => {
    const groups = [{ id: 'g', title: 'Tools', path: 'Tools/Deep' }, { id: 'b', title: 'basic' }];
    const own = project({
      templates: [preset('same', 'Same', { groupId: 'g' }), preset('moved', 'Moved'), preset('edited', 'Edited'), preset('new', 'New', { groupId: 'b' })],
      libraryGroups: groups,
    });
    const library = buildLibraryCatalog(
      listing([file('Tools/Deep/same.json', 'same', 'Same'), file('Other/moved.json', 'moved', 'Moved'), file('edited.json', 'edited', 'Edited', { color: '#7faaf5' })]),
    );
    const panel = buildPanelCatalog(own, library);
    expect(userEntries(panel)).toEqual(['edited.json', 'moved.json', 'new.json', 'Tools/Deep/same.json']);
    expect(panel.folders).toEqual(['Basic', 'Tools', 'Tools/Deep']);
    expect([...panel.unsaved!].sort()).toEqual(['edited', 'moved', 'new']);
  });
});
