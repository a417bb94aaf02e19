import { describe, expect, it, vi } from 'vitest';
import { createLibraryController, LibraryRescanError, NO_LIBRARY_MESSAGE, SIGN_IN_FIRST_MESSAGE } from './controller';
import { localStorageLibraryStore } from './stores/localStorageStore';
import { memoryStorage } from './stores/memoryStorage.testing';
import { nodeText } from './library.testing';
import type { LibraryCatalog } from './catalog';
import type { LibraryStore } from './types';

function memoryStore(): LibraryStore {
  return localStorageLibraryStore(memoryStorage());
}

const userPaths = (controller: ReturnType<typeof createLibraryController>) =>
  controller.getState().catalog.entries.slice(10).map((entry) => entry.path);

describe('library controller', () => {
  it('connects itself at start and keeps the last good catalog when a rescan fails', async () => {
    const store = memoryStore();
    await store.edit({ action: 'write', path: 'a.json', contents: nodeText('a', 'A') });
    const controller = createLibraryController({ openStore: async () => store });
    controller.start();
    expect(await controller.snapshot()).toBeDefined();
    expect(controller.getState()).toMatchObject({ ready: true, error: undefined });
    expect(userPaths(controller)).toEqual(['a.json']);

    const scan = vi.spyOn(store, 'scan').mockRejectedValueOnce(new Error('disk gone'));
    await expect(controller.reload()).rejects.toThrow('disk gone');
    expect(controller.getState()).toMatchObject({ ready: true, error: 'disk gone' });
    expect(userPaths(controller)).toEqual(['a.json']);
    scan.mockRestore();
    await controller.reload();
    expect(controller.getState().error).toBeUndefined();
  });

  it('plans against a fresh scan, rescans after a failing edit, and reports the edit failure', async () => {
    const store = memoryStore();
    const controller = createLibraryController();
    await expect(controller.change(() => [])).rejects.toThrow(NO_LIBRARY_MESSAGE);
    await controller.connect(store);
    // Written behind the controller's back: the planner still sees it.
    await store.edit({ action: 'write', path: 'late.json', contents: nodeText('late', 'Late') });
    const planner = vi.fn((_catalog: LibraryCatalog) => [
      { action: 'write' as const, path: 'one.json', contents: nodeText('one', 'One') },
      { action: 'write' as const, path: 'late.json', contents: nodeText('two', 'Two') },
    ]);
    await expect(controller.change(planner)).rejects.toThrow('节点文件已存在 late.json');
    expect(planner.mock.calls[0][0].entries.slice(10).map((e) => e.path)).toEqual(['late.json']);
    expect(userPaths(controller)).toEqual(['late.json', 'one.json']);
  });

  it('reports a rescan that fails after successful edits as such, and the edit failure when both fail', async () => {
    const store = memoryStore();
    const controller = createLibraryController();
    await controller.connect(store);
    const scan = vi.spyOn(store, 'scan');
    scan.mockImplementationOnce(async () => ({ folders: [], files: [], errors: [] })).mockRejectedValueOnce(new Error('read failed'));
    const saved = controller.change(() => [{ action: 'write', path: 'x.json', contents: nodeText('x', 'X') }]);
    await expect(saved).rejects.toBeInstanceOf(LibraryRescanError);
    await expect(saved).rejects.toThrow('节点库已更改，但重新读取失败。 read failed');

    scan.mockImplementationOnce(async () => ({ folders: [], files: [], errors: [] })).mockRejectedValueOnce(new Error('read failed'));
    await expect(controller.change(() => [{ action: 'write', path: 'x.json', contents: nodeText('y', 'Y') }])).rejects.toThrow('节点文件已存在 x.json');
  });

  it('runs operations one at a time, and a cloud controller needs a store first', async () => {
    const controller = createLibraryController();
    await expect(controller.reload()).rejects.toThrow(SIGN_IN_FIRST_MESSAGE);
    const store = memoryStore();
    const order: string[] = [];
    const slow = { ...store, scan: async () => (order.push('scan start'), await new Promise((r) => setTimeout(r, 20)), order.push('scan end'), store.scan()) };
    const connected = controller.connect(slow);
    const snapshot = controller.snapshot().then((catalog) => order.push(`snapshot ${catalog ? 'catalog' : 'none'}`));
    await Promise.all([connected, snapshot]);
    expect(order).toEqual(['scan start', 'scan end', 'snapshot catalog']);
    await controller.disconnect();
    expect(controller.getState()).toMatchObject({ ready: false, error: undefined });
    expect(await controller.snapshot()).toBeUndefined();
  });

  it('tries the local store again on reload after its first opening failed', async () => {
    const store = memoryStore();
    const openStore = vi.fn().mockRejectedValueOnce(new Error('no storage')).mockResolvedValue(store);
    const controller = createLibraryController({ openStore });
    controller.start();
    await controller.snapshot();
    expect(controller.getState()).toMatchObject({ ready: false, error: 'no storage' });
    await controller.reload();
    expect(controller.getState()).toMatchObject({ ready: true, error: undefined });
  });
});
