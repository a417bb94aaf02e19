import { describe, expect, it, vi } from 'vitest';
import { CHANGED_MESSAGE, DUPLICATE_ID_MESSAGE, DUPLICATE_NODE_NAME_MESSAGE, READ_ONLY_MESSAGE } from '../identity';
import { LIBRARY_PATH_MESSAGE } from '../paths';
import { nodeText } from '../library.testing';
import type { LibraryEdit, LibraryStore } from '../types';
import { directoryLibraryStore } from './directoryStore';
import { fakeDirectory } from './fakeDirectory.testing';
import { localStorageLibraryStore } from './localStorageStore';
import { lockedLibraryStore } from './lockedStore';
import { memoryStorage } from './memoryStorage.testing';

const write = (path: string, contents: string, skipExisting?: boolean): LibraryEdit =>
  skipExisting === undefined ? { action: 'write', path, contents } : { action: 'write', path, contents, skipExisting };

async function run(store: LibraryStore, edits: LibraryEdit[]): Promise<void> {
  for (const edit of edits) await store.edit(edit);
}

// The two browser stores behave alike behind the locked wrapper.
describe.each([
  ['local storage', () => localStorageLibraryStore(memoryStorage())],
  ['directory', () => directoryLibraryStore(fakeDirectory())],
])('%s store', (_name, make) => {
  it('writes, moves, replaces and removes files and lists them', async () => {
    const store = lockedLibraryStore(make(), undefined);
    await run(store, [
      { action: 'folder', path: 'A/B' },
      write('A/x.json', nodeText('x', 'X')),
      write('A/B/y.json', nodeText('y', 'Y')),
      { action: 'move', path: 'A/B/y.json', destination: 'A/y.json' },
      { action: 'replace', path: 'A/x.json', destination: 'A/x.json', contents: nodeText('x', 'X2') },
      { action: 'replace', path: 'A/x.json', destination: 'x.json', contents: nodeText('x', 'X3') },
    ]);
    const listing = await store.scan();
    expect(new Map(listing.files.map((f) => [f.path, f.contents]))).toEqual(new Map([
      ['A/y.json', nodeText('y', 'Y')],
      ['x.json', nodeText('x', 'X3')],
    ]));
    expect(listing.folders).toEqual(expect.arrayContaining(['A', 'A/B']));
    await store.edit({ action: 'remove', path: 'x.json' });
    await expect(store.edit({ action: 'remove-folder', path: 'A' })).rejects.toThrow();
    await store.edit({ action: 'remove-folder', path: 'A/B' });
    expect((await store.scan()).folders).toEqual(['A']);
  });

  it('refuses clashing ids and names, stale replaces, the built-in folder and bad paths', async () => {
    const store = lockedLibraryStore(make(), undefined);
    await run(store, [{ action: 'folder', path: 'A' }, write('A/x.json', nodeText('x', 'X'))]);
    const refusals: [LibraryEdit, string][] = [
      [write('A/other.json', nodeText('x', 'Other')), DUPLICATE_ID_MESSAGE],
      [write('A/other.json', nodeText('o', ' x ')), DUPLICATE_NODE_NAME_MESSAGE],
      [write('A/other.json', nodeText('o', 'Data Source')), DUPLICATE_NODE_NAME_MESSAGE],
      // skipExisting spares an existing file only; a new one obeys the rules.
      [write('A/other.json', nodeText('x', 'Other'), true), DUPLICATE_ID_MESSAGE],
      [{ action: 'replace', path: 'A/gone.json', destination: 'A/gone.json', contents: nodeText('g', 'G') }, CHANGED_MESSAGE],
      [{ action: 'replace', path: 'A/x.json', destination: 'A/x.json', contents: nodeText('z', 'X') }, CHANGED_MESSAGE],
      [write('Basic/n.json', nodeText('n', 'N')), READ_ONLY_MESSAGE],
      [write('n.json', nodeText('source', 'Mine')), READ_ONLY_MESSAGE],
      [{ action: 'move', path: 'A/x.json', destination: 'basic/x.json' }, READ_ONLY_MESSAGE],
      [write('A/../n.json', nodeText('n', 'N')), LIBRARY_PATH_MESSAGE],
      [write('A/x.json', nodeText('fresh', 'Fresh')), '节点文件已存在 A/x.json'],
    ];
    for (const [edit, message] of refusals) await expect(store.edit(edit), `${edit.action} ${edit.path}`).rejects.toThrow(message);
    await store.edit(write('A/x.json', nodeText('whatever', 'Whatever'), true));
    expect((await store.scan()).files).toEqual([{ path: 'A/x.json', contents: nodeText('x', 'X') }]);
  });
});

describe('local storage store', () => {
  it('keeps one key per folder and file, needs no folder key to write, and refuses non-empty folders', async () => {
    const storage = memoryStorage();
    const store = localStorageLibraryStore(storage);
    await store.edit(write('a/x.json', 'text'));
    expect(storage.getItem('kelvaris.node-library.json:a/x.json')).toBe('text');
    expect(await store.scan()).toEqual({ folders: [], files: [{ path: 'a/x.json', contents: 'text' }], errors: [] });
    await store.edit({ action: 'folder', path: 'a/b' });
    await expect(store.edit({ action: 'remove-folder', path: 'a' })).rejects.toThrow('分组仍包含文件。');
    await expect(store.edit({ action: 'move', path: 'a/none.json', destination: 'b.json' })).rejects.toThrow('无法移动节点文件 a/none.json');
  });
});

describe('locked store', () => {
  it('runs the identity scan and the edit under one Web Lock', async () => {
    const inner = localStorageLibraryStore(memoryStorage());
    const order: string[] = [];
    const request = vi.fn();
    const locks = {
      request: async <T,>(name: string, callback: () => Promise<T>): Promise<T> => {
        request(name);
        order.push(`lock ${name}`);
        const result = await callback();
        order.push('unlock');
        return result;
      },
    };
    const scan = vi.spyOn(inner, 'scan');
    const store = lockedLibraryStore(inner, locks);
    await store.edit(write('x.json', nodeText('x', 'X')));
    expect(order).toEqual(['lock kelvaris.node-library', 'unlock']);
    expect(scan).toHaveBeenCalledTimes(1);
    // Checks outside the lock fail before it is taken.
    await expect(store.edit(write('Basic/y.json', nodeText('y', 'Y')))).rejects.toThrow(READ_ONLY_MESSAGE);
    expect(request).toHaveBeenCalledTimes(1);
  });
});
