import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it, vi } from 'vitest';
import { createBrowserTelemetryStore, createDesktopTelemetryStore, TELEMETRY_DATABASE, type HostInvoke } from './stores';
import { memoryStore, queuedEvent } from './telemetry.testing';
import type { TelemetryEvent } from './vocabulary';

/** The host's three queue commands over a map, recording every call. */
function fakeHost() {
  const queue = new Map<string, TelemetryEvent>();
  const calls: string[] = [];
  let failPut = false;
  const invoke: HostInvoke = async (name, args = {}) => {
    calls.push(name);
    if (name === 'telemetry_put') {
      if (failPut) throw 'No space left on device (os error 28)';
      const event = args.event as TelemetryEvent;
      queue.set(event.event_id, event);
      return null;
    }
    if (name === 'telemetry_list') return [...queue.values()];
    if (name === 'telemetry_remove') for (const id of args.ids as string[]) queue.delete(id);
    return null;
  };
  return { queue, calls, invoke, failPuts: (fail: boolean) => (failPut = fail) };
}

describe('desktop store', () => {
  it('moves leftover desktop events out of the browser database before its first answer, once', async () => {
    const desktop = queuedEvent('app.active', 1, 0, 'desktop');
    const web = queuedEvent('app.active', 2, 0, 'web');
    const badId = { ...queuedEvent('app.active', 3, 0, 'desktop'), event_id: 'not-an-id' };
    const browser = memoryStore([desktop, web, badId]);
    const host = fakeHost();
    const store = createDesktopTelemetryStore(browser, host.invoke);
    const [first, second] = await Promise.all([store.list(), store.list()]);
    expect(first.map((event) => event.event_id)).toEqual([desktop.event_id]);
    expect(second).toEqual(first);
    expect([...browser.events.keys()]).toEqual([web.event_id, 'not-an-id']);
    expect(browser.calls.list).toBe(1);
    await store.put(queuedEvent('error', 4, 0, 'desktop'));
    expect(browser.calls.list).toBe(1);
  });

  it('tries a failed move again with the next operation, and fails the operation meanwhile', async () => {
    const browser = memoryStore([queuedEvent('app.active', 1, 0, 'desktop')]);
    const host = fakeHost();
    host.failPuts(true);
    const store = createDesktopTelemetryStore(browser, host.invoke);
    await expect(store.list()).rejects.toBe('No space left on device (os error 28)');
    host.failPuts(false);
    expect(await store.list()).toHaveLength(1);
    expect(browser.events.size).toBe(0);
  });

  it('counts a browser database it cannot list as empty', async () => {
    const browser = { ...memoryStore(), list: () => Promise.reject(new Error('blocked')) };
    const host = fakeHost();
    const store = createDesktopTelemetryStore(browser, host.invoke);
    expect(await store.list()).toEqual([]);
  });

  it('makes no host call to remove nothing, and clears what it lists', async () => {
    const host = fakeHost();
    const store = createDesktopTelemetryStore(memoryStore(), host.invoke);
    await store.remove([]);
    expect(host.calls).toEqual([]);
    await store.put(queuedEvent('app.active', 1, 0, 'desktop'));
    await store.clear();
    expect(host.calls).toEqual(['telemetry_put', 'telemetry_list', 'telemetry_remove']);
    expect(host.queue.size).toBe(0);
  });
});

describe('browser store', () => {
  it('keeps events by id in its database, lists them in key order and removes them in one go', async () => {
    const factory = new IDBFactory();
    const store = createBrowserTelemetryStore(factory);
    const events = [queuedEvent('error', 3), queuedEvent('app.active', 1), queuedEvent('app.active', 2)];
    for (const event of [...events].reverse()) await store.put(event);
    await store.put({ ...events[0], name: 'replaced' });
    const listed = await store.list();
    expect(listed.map((event) => event.event_id)).toEqual(events.map((event) => event.event_id).sort());
    expect(listed.find((event) => event.event_id === events[0].event_id)?.name).toBe('replaced');
    await store.remove([events[0].event_id, 'never-queued']);
    await store.remove([]);
    expect(await store.list()).toHaveLength(2);
    // Another page of the same origin sees the same queue.
    expect(await createBrowserTelemetryStore(factory).list()).toHaveLength(2);
    await store.clear();
    expect(await store.list()).toEqual([]);
    const databases = await factory.databases();
    expect(databases).toEqual([{ name: TELEMETRY_DATABASE, version: 1 }]);
  });

  it('tries a failed open again with the next operation', async () => {
    const factory = new IDBFactory();
    const open = vi.spyOn(factory, 'open').mockImplementationOnce(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const store = createBrowserTelemetryStore(factory);
    await expect(store.list()).rejects.toThrow('denied');
    expect(await store.list()).toEqual([]);
    expect(open).toHaveBeenCalledTimes(2);
  });

  it('fails every operation where there is no database', async () => {
    const store = createBrowserTelemetryStore(undefined);
    await expect(store.put(queuedEvent('error', 1))).rejects.toThrow('IndexedDB is not available');
  });
});
