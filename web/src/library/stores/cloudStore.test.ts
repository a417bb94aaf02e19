import { describe, expect, it, vi } from 'vitest';
import { DUPLICATE_ID_MESSAGE } from '../identity';
import { nodeText } from '../library.testing';
import { cloudAccountKey, cloudLibraryStore, type SavedLibrary } from './cloudStore';

const session = { server: 'https://cloud.example', user: { id: 'user-1' }, token: 'secret' };

/** A saved library on a fake service: every read answers the current copy, every write replaces it. */
function fakeService(initial: SavedLibrary) {
  let saved = initial;
  const endpoints = {
    readSavedLibrary: vi.fn(async () => structuredClone(saved)),
    writeSavedLibrary: vi.fn(async (_session: typeof session, library: SavedLibrary) => {
      saved = { ...structuredClone(library), revision: library.revision + 1 };
      return saved;
    }),
  };
  return { endpoints, saved: () => saved };
}

const withBuiltins: SavedLibrary = {
  revision: 4,
  folders: ['Basic', 'Tools'],
  files: [
    { path: 'Basic/01-source.json', contents: nodeText('source', 'Data Source') },
    { path: 'Tools/t.json', contents: nodeText('t', 'Tool') },
  ],
};

describe('cloud library store', () => {
  it('scans without built-in definitions and their empty folder', async () => {
    const { endpoints } = fakeService(withBuiltins);
    const store = cloudLibraryStore(session, endpoints, { desktop: false });
    expect(await store.scan()).toEqual({ folders: ['Tools'], files: [withBuiltins.files[1]], errors: [] });
  });

  it('applies a batch in memory with one read and one write, sending back the revision read', async () => {
    const { endpoints, saved } = fakeService(withBuiltins);
    const store = cloudLibraryStore(session, endpoints, { desktop: false });
    await store.editAll!([
      { action: 'folder', path: 'New/Deep' },
      { action: 'write', path: 'New/a.json', contents: nodeText('a', 'A') },
      { action: 'write', path: 'New/b.json', contents: nodeText('b', 'B') },
    ]);
    expect(endpoints.readSavedLibrary).toHaveBeenCalledTimes(1);
    expect(endpoints.writeSavedLibrary).toHaveBeenCalledTimes(1);
    expect(endpoints.writeSavedLibrary.mock.calls[0][1].revision).toBe(4);
    expect(saved().folders).toEqual(['Tools', 'New', 'New/Deep']);
    expect(saved().files.map((f) => f.path)).toEqual(['Tools/t.json', 'New/a.json', 'New/b.json']);

    // A clash at the second edit writes nothing at all.
    await expect(
      store.editAll!([
        { action: 'write', path: 'c.json', contents: nodeText('c', 'C') },
        { action: 'write', path: 'd.json', contents: nodeText('t', 'D') },
      ]),
    ).rejects.toThrow(DUPLICATE_ID_MESSAGE);
    expect(endpoints.writeSavedLibrary).toHaveBeenCalledTimes(1);
    await expect(store.edit({ action: 'remove-folder', path: 'New' })).rejects.toThrow('分组仍包含文件。');
    await expect(store.edit({ action: 'move', path: 'Tools/t.json', destination: 'New/a.json' })).rejects.toThrow('无法移动节点文件 Tools/t.json');
  });

  it('leaves a copy with the host on the desktop under the account key, and fails the scan when it cannot', async () => {
    const { endpoints } = fakeService(withBuiltins);
    const cacheAccount = vi.fn(async () => undefined);
    await cloudLibraryStore(session, endpoints, { desktop: true, cacheAccount }).scan();
    const key = await cloudAccountKey(session);
    expect(key).toMatch(/^[0-9a-f]{64}$/);
    expect(await cloudAccountKey({ ...session, server: 'https://other.example' })).not.toBe(key);
    expect(cacheAccount).toHaveBeenCalledWith(
      key,
      JSON.stringify({ revision: 4, folders: ['Tools'], files: [{ path: 'Tools/t.json', contents: nodeText('t', 'Tool') }] }),
    );
    const failing = cloudLibraryStore(session, endpoints, { desktop: true, cacheAccount: async () => Promise.reject('云端节点库账号标识无效。') });
    await expect(failing.scan()).rejects.toThrow('写入本机的云端节点库副本失败。 云端节点库账号标识无效。');
  });
});
