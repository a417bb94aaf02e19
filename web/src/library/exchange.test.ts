// Moving presets between a project and a library: merging, saving, groups.
import { describe, expect, it } from 'vitest';
import { DUPLICATE_NODE_NAME_MESSAGE } from '../model/builtins';
import { project } from '../model/fixtures.testing';
import { buildLibraryCatalog } from './catalog';
import { createLibraryGroupAt, moveTemplatesToFolder, removeLibraryGroup } from './groups';
import { READ_ONLY_MESSAGE } from './identity';
import { mergeLibraryIntoProject } from './merge';
import { planTemplateSave, PRESET_GONE_MESSAGE, SAVED_FILE_UNREADABLE_MESSAGE } from './savePlan';
import { file, listing, nodeText, preset } from './library.testing';

const catalogOf = (...files: ReturnType<typeof file>[]) => buildLibraryCatalog(listing(files, [...new Set(files.map((f) => f.path.split('/').slice(0, -1).join('/')).filter(Boolean))]));

describe('mergeLibraryIntoProject', () => {
  it('brings in new presets with groups for their folders, and returns the same project when nothing is new', () => {
    const catalog = catalogOf(file('Tools/t.json', 't', 'Tool'), file('top.json', 'top', 'Top'));
    const merged = mergeLibraryIntoProject(project(), catalog);
    expect(merged.templates.map((t) => [t.id, t.groupId === undefined ? '' : merged.libraryGroups.find((g) => g.id === t.groupId)!.path])).toEqual([
      ['t', 'Tools'],
      ['top', ''],
    ]);
    expect(mergeLibraryIntoProject(merged, catalog)).toBe(merged);
  });

  it('follows the library only for copies that still equal the previous catalog', () => {
    const previous = catalogOf(file('a.json', 'a', 'A'), file('b.json', 'b', 'B'));
    const start = mergeLibraryIntoProject(project(), previous);
    const edited = { ...start, templates: start.templates.map((t) => (t.id === 'b' ? { ...t, color: '#ee8ba4' } : t)) };
    const next = catalogOf(file('a.json', 'a', 'A', { color: '#7faaf5' }), file('b.json', 'b', 'B', { color: '#7faaf5' }));
    const merged = mergeLibraryIntoProject(edited, next, previous);
    expect(merged.templates.map((t) => t.color)).toEqual(['#7faaf5', '#ee8ba4']);
    // Without a previous catalog the project's versions stay.
    expect(mergeLibraryIntoProject(edited, next)).toBe(edited);
  });

  it('does not import a preset whose name another preset or a built-in node has', () => {
    const own = project({ templates: [preset('mine', 'Filter')] });
    const catalog = catalogOf(file('other.json', 'other', ' filter'), file('reserved.json', 'reserved', 'Data Source'));
    expect(mergeLibraryIntoProject(own, catalog)).toBe(own);
  });
});

describe('planTemplateSave', () => {
  const tools = { id: 'g', title: 'Tools', path: 'Tools' };

  it('plans nothing for a saved preset, and folder plus relocating replace after a move to a new group', () => {
    const catalog = catalogOf(file('Old/my-file.json', 'p', 'P'));
    const saved = project({ templates: [preset('p', 'P', { groupId: 'o' })], libraryGroups: [{ id: 'o', title: 'Old' }] });
    expect(planTemplateSave(saved, ['p'], catalog)).toEqual([]);
    const moved = project({ templates: [preset('p', 'P', { groupId: 'g' })], libraryGroups: [tools] });
    expect(planTemplateSave(moved, ['p'], catalog)).toEqual([
      { action: 'folder', path: 'Tools' },
      { action: 'replace', path: 'Old/my-file.json', destination: 'Tools/my-file.json', contents: nodeText('p', 'P') },
    ]);
  });

  it('writes new presets and refuses what the library cannot take', () => {
    const catalog = buildLibraryCatalog(listing([file('taken.json', 'other', 'Taken'), { path: 'bad.json', contents: JSON.stringify({ id: 'bad', title: 'Bad', version: 9 }) }]));
    const own = project({
      templates: [
        preset('n1', 'Twin'),
        preset('n2', 'twin '),
        preset('clash', 'TAKEN'),
        preset('bad', 'Bad'),
        preset('taken', 'Other name'),
        preset('builtin-name', 'Table'),
      ],
    });
    expect(planTemplateSave(own, ['n1'], catalog)).toEqual([{ action: 'write', path: 'n1.json', contents: nodeText('n1', 'Twin') }]);
    const refusals: [string[], string][] = [
      [['n1', 'n2'], DUPLICATE_NODE_NAME_MESSAGE],
      [['clash'], DUPLICATE_NODE_NAME_MESSAGE],
      [['builtin-name'], DUPLICATE_NODE_NAME_MESSAGE],
      [['bad'], SAVED_FILE_UNREADABLE_MESSAGE],
      [['taken'], '节点文件已存在 taken.json'],
      [['missing'], PRESET_GONE_MESSAGE],
    ];
    for (const [ids, message] of refusals) expect(() => planTemplateSave(own, ids, catalog), ids.join()).toThrow(message);
  });
});

describe('library groups in the project', () => {
  const withGroups = project({
    templates: [preset('a1', 'A1', { groupId: 'a' }), preset('ab1', 'AB1', { groupId: 'ab' })],
    libraryGroups: [
      { id: 'a', title: 'A', path: 'A' },
      { id: 'ab', title: 'B', path: 'A/B' },
    ],
  });

  it('creates groups for a folder and its ancestors once', () => {
    const made = createLibraryGroupAt(project(), 'X/Y');
    expect(made.libraryGroups.map((g) => g.path)).toEqual(['X', 'X/Y']);
    expect(createLibraryGroupAt(made, 'X')).toBe(made);
    expect(() => createLibraryGroupAt(made, 'Basic/Z')).toThrow(READ_ONLY_MESSAGE);
    expect(() => createLibraryGroupAt(made, 'a:b')).toThrow('节点库路径包含无效的文件夹或文件名。');
  });

  it('moves presets into a folder or to the top, and refuses the built-in folder', () => {
    const moved = moveTemplatesToFolder(withGroups, ['a1', 'ab1'], 'A/B');
    expect(moved.templates.map((t) => t.groupId)).toEqual(['ab', 'ab']);
    const top = moveTemplatesToFolder(moved, ['a1'], '');
    expect(top.templates[0].groupId).toBeUndefined();
    expect(moveTemplatesToFolder(top, ['a1'], '')).toBe(top);
    expect(() => moveTemplatesToFolder(top, ['a1'], 'basic')).toThrow(READ_ONLY_MESSAGE);
    expect(() => moveTemplatesToFolder(top, ['source'], 'A')).toThrow(READ_ONLY_MESSAGE);
  });

  it('removes a group: subgroups move up, presets go to the parent, a clash is refused', () => {
    const removed = removeLibraryGroup(withGroups, 'A');
    expect(removed.libraryGroups).toEqual([{ id: 'ab', title: 'B', path: 'B' }]);
    expect(removed.templates.map((t) => t.groupId)).toEqual([undefined, 'ab']);
    const clashing = { ...withGroups, libraryGroups: [...withGroups.libraryGroups, { id: 'b', title: 'B', path: 'B' }] };
    expect(() => removeLibraryGroup(clashing, 'A')).toThrow('节点库已存在同名项目 B');
  });
});
