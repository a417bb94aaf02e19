// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { project, task, wire, port } from '../model/fixtures.testing';
import { serializeProject } from '../model/write';
import { WORKSPACE_DRAFT_KEY, createDraftKeeper, draftText, initialWorkspace, loadWorkspaceDraft, saveWorkspaceDraft } from './workspaceDraft';

const twoIntoOne = project({
  name: 'Draft',
  nodes: [
    task('a', { outputs: [port('out')] }),
    task('b', { outputs: [port('out')] }),
    task('c', { inputs: [port('in')] }),
  ],
  edges: [wire('w1', 'a', 'out', 'c', 'in'), wire('w2', 'b', 'out', 'c', 'in')],
});

function storeDraft(value: unknown): void {
  localStorage.setItem(WORKSPACE_DRAFT_KEY, typeof value === 'string' ? value : JSON.stringify(value));
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('workspace draft', () => {
  it('round-trips a project with its dirty flag', () => {
    saveWorkspaceDraft(project({ name: 'Kept', nodes: [task('a')] }), true);
    const draft = loadWorkspaceDraft();
    expect(draft?.project.name).toBe('Kept');
    expect(draft?.project.nodes.map((node) => node.id)).toEqual(['a']);
    expect(draft).toMatchObject({ dirty: true, removedInputEdges: 0 });
  });

  it.each([
    ['nothing stored', undefined],
    ['an empty value', ''],
    ['text that is not JSON', '{oops'],
    ['contents that are not text', { dirty: true, contents: 5 }],
    ['contents that are not a project', { dirty: true, contents: '{"format":"other"}' }],
  ])('restores nothing from %s', (_name, stored) => {
    if (stored !== undefined) storeDraft(stored);
    expect(loadWorkspaceDraft()).toBeUndefined();
  });

  it('restores a draft whose wires had to be dropped as dirty', () => {
    storeDraft({ dirty: false, contents: JSON.stringify(twoIntoOne) });
    const draft = loadWorkspaceDraft();
    expect(draft).toMatchObject({ dirty: true, removedInputEdges: 1 });
    expect(draft?.project.edges.map((edge) => edge.id)).toEqual(['w2']);
  });

  it('counts only an exact true as dirty', () => {
    storeDraft({ dirty: 'yes', contents: serializeProject(project()) });
    expect(loadWorkspaceDraft()?.dirty).toBe(false);
  });

  it.each([
    ['refused by the quota', () => new DOMException('full', 'QuotaExceededError')],
    ['refused access', () => new DOMException('denied', 'SecurityError')],
  ])('leaves the older draft as it was when a newer one is %s', (_name, failure) => {
    saveWorkspaceDraft(project({ name: 'Old' }), false);
    const keeper = createDraftKeeper();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw failure();
    });
    expect(() => saveWorkspaceDraft(project({ name: 'New' }), true)).not.toThrow();
    expect(keeper.keep(project({ name: 'Newer' }), true)).toBe(false);
    expect(keeper.keep(project({ name: 'Newest' }), true, true)).toBe(false);
    vi.mocked(Storage.prototype.setItem).mockRestore();
    expect(loadWorkspaceDraft()?.project.name).toBe('Old');
  });

  it('treats unreadable storage as no draft', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(loadWorkspaceDraft()).toBeUndefined();
  });
});

describe('draft keeper', () => {
  const draftWrites = () => vi.mocked(Storage.prototype.setItem).mock.calls.filter(([key]) => key === WORKSPACE_DRAFT_KEY).length;

  it('stores the text a plain JSON writer would, edit after edit', () => {
    const keeper = createDraftKeeper();
    const first = project({ name: 'Q "uoted"', nodes: [task('a', { title: 'é\\' }), task('b')] });
    const moved = { ...first, nodes: first.nodes.map((node, index) => (index === 1 ? { ...node, position: { x: 4, y: 5 } } : node)) };
    const renamed = { ...first, name: 'R' };
    // Back and forth, so that a text kept from an earlier version would show.
    for (const [version, dirty] of [[first, false], [moved, true], [moved, false], [first, false], [renamed, false], [first, true]] as const) {
      keeper.keep(version, dirty);
      const plain = JSON.stringify({ dirty, contents: serializeProject(version) });
      expect(localStorage.getItem(WORKSPACE_DRAFT_KEY)).toBe(plain);
      expect(draftText(version, dirty)).toBe(plain);
    }
  });

  it('writes nothing for the draft it started from, and writes the first change', () => {
    const restored = project({ name: 'Restored', nodes: [task('a')] });
    vi.spyOn(Storage.prototype, 'setItem');
    const keeper = createDraftKeeper({ project: restored, dirty: true });
    keeper.keep(restored, true);
    expect(draftWrites()).toBe(0);
    keeper.keep(restored, false);
    expect(draftWrites()).toBe(1);
    keeper.keep({ ...restored, name: 'Changed' }, false);
    expect(draftWrites()).toBe(2);
  });

  it('writes nothing for a later project whose text is the draft it started from', () => {
    const restored = project({ name: 'Restored', nodes: [task('a'), task('b')] });
    localStorage.setItem(WORKSPACE_DRAFT_KEY, draftText(restored, false)!);
    vi.spyOn(Storage.prototype, 'setItem');
    const keeper = createDraftKeeper({ project: restored, dirty: false });
    // A selection is not part of the draft.
    keeper.keep({ ...restored, nodes: restored.nodes.map((node) => ({ ...node, selected: true })) }, false);
    expect(draftWrites()).toBe(0);
    keeper.keep({ ...restored, name: 'Changed' }, false);
    expect(draftWrites()).toBe(1);
    expect(loadWorkspaceDraft()?.project.name).toBe('Changed');
  });

  it('tells a change of the view alone from other changes, against the project it last kept', () => {
    const kept = project({ name: 'Kept', nodes: [task('a')] });
    const keeper = createDraftKeeper();
    expect(keeper.onlyViewChanged({ ...kept, viewport: { x: 1, y: 2, zoom: 1 } }, false)).toBe(false);
    keeper.keep(kept, false);
    const cases: [string, ReturnType<typeof project>, boolean, boolean][] = [
      ['a new viewport', { ...kept, viewport: { x: 1, y: 2, zoom: 1 } }, false, true],
      ['the same project', kept, false, false],
      ['a new viewport and unsaved', { ...kept, viewport: { x: 1, y: 2, zoom: 1 } }, true, false],
      ['a new viewport and a new name', { ...kept, viewport: { x: 1, y: 2, zoom: 1 }, name: 'Other' }, false, false],
      ['a selection', { ...kept, nodes: kept.nodes.map((node) => ({ ...node, selected: true })) }, false, false],
      ['a field more', { ...kept, title: 'Main' }, false, false],
    ];
    for (const [name, version, dirty, viewOnly] of cases) expect(keeper.onlyViewChanged(version, dirty), name).toBe(viewOnly);
  });

  it('answers whether storage took the draft, and counts a refused project as kept when telling a new view of it', () => {
    const refused = project({ name: 'Large', nodes: [task('a')] });
    const keeper = createDraftKeeper();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(keeper.keep(refused, true)).toBe(false);
    const panned = { ...refused, viewport: { x: 5, y: 0, zoom: 1 } };
    expect(keeper.onlyViewChanged(panned, true)).toBe(true);
    setItem.mockRestore();
    expect(keeper.keep(panned, true)).toBe(true);
    expect(loadWorkspaceDraft()?.project).toMatchObject({ name: 'Large', viewport: { x: 5 } });
    // Held already: nothing to write, and storage holds it.
    expect(keeper.keep(panned, true)).toBe(true);
  });

  it('stores its own project when leaving, though it kept it already, where another window wrote since', () => {
    const mine = project({ name: 'A-v2-latest' });
    const keeper = createDraftKeeper();
    keeper.keep(mine, true);
    // Another window of the page stores its older copy.
    saveWorkspaceDraft(project({ name: 'A-v1' }), true);
    keeper.keep(mine, true);
    expect(loadWorkspaceDraft()?.project.name).toBe('A-v1');
    keeper.keep(mine, true, true);
    expect(loadWorkspaceDraft()?.project.name).toBe('A-v2-latest');
    // Storage holding its text already, leaving writes nothing more.
    vi.spyOn(Storage.prototype, 'setItem');
    keeper.keep(mine, true, true);
    expect(draftWrites()).toBe(0);
  });

  it('stores the same text when the project was written ahead', () => {
    const keeper = createDraftKeeper();
    const version = project({ name: 'Ahead', nodes: [task('a'), task('b', { title: '"q"' })], edges: [] });
    expect(keeper.prepare(version, () => true)).toBe(true);
    keeper.keep(version, true);
    expect(localStorage.getItem(WORKSPACE_DRAFT_KEY)).toBe(JSON.stringify({ dirty: true, contents: serializeProject(version) }));
  });
});

describe('initial workspace', () => {
  it('opens no project on the desktop even with a draft stored', () => {
    saveWorkspaceDraft(project({ name: 'Draft' }), true);
    const start = initialWorkspace(true);
    expect(start).toMatchObject({ dirty: false, source: '未打开项目' });
    expect(start.project.name).toBe('');
    expect(start.project.nodes).toEqual([]);
  });

  it('restores the draft in a browser', () => {
    storeDraft({ dirty: false, contents: JSON.stringify(twoIntoOne) });
    expect(initialWorkspace(false)).toMatchObject({ source: '本地草稿', dirty: true, removedInputEdges: 1 });
  });

  it('opens the sample project in a browser when the draft is unreadable', () => {
    storeDraft({ dirty: true, contents: 'not a project' });
    const start = initialWorkspace(false);
    expect(start).toMatchObject({ source: '示例项目', dirty: false });
    expect(start.project.nodes.length).toBeGreaterThan(0);
  });
});
