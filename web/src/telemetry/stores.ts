// The two telemetry queues: the host's event folder on the desktop, and the
// browser's database everywhere else.
import { invokeCommand } from '../host';
import type { TelemetryStore } from './client';
import { isEventId, type TelemetryEvent } from './vocabulary';

export type HostInvoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export const TELEMETRY_DATABASE = 'kelvaris.telemetry.v1';
const EVENTS = 'events';

/**
 * The host's queue. Desktop events that an earlier version left in the
 * browser database move over first, once per page load; a failed move runs
 * again with the next operation.
 */
export function createDesktopTelemetryStore(browserStore: TelemetryStore, invoke: HostInvoke = invokeCommand): TelemetryStore {
  let moved = false;
  let moving: Promise<void> | undefined;
  const move = (): Promise<void> => {
    if (moved) return Promise.resolve();
    moving ??= (async () => {
      const records = await browserStore.list().catch((): TelemetryEvent[] => []);
      for (const record of records) {
        if (record?.source !== 'desktop' || !isEventId(record.event_id)) continue;
        await invoke('telemetry_put', { event: record });
        await browserStore.remove([record.event_id]);
      }
      moved = true;
    })().finally(() => {
      moving = undefined;
    });
    return moving;
  };

  const store: TelemetryStore = {
    async list() {
      await move();
      return (await invoke('telemetry_list')) as TelemetryEvent[];
    },
    async put(event) {
      await move();
      await invoke('telemetry_put', { event });
    },
    async remove(ids) {
      await move();
      if (ids.length > 0) await invoke('telemetry_remove', { ids });
    },
    async clear() {
      const events = await store.list();
      await store.remove(events.map((event) => event.event_id));
    },
  };
  return store;
}

/** The browser database `kelvaris.telemetry.v1`, opened at the first operation; a failed open is tried again. */
export function createBrowserTelemetryStore(factory: IDBFactory | undefined = globalThis.indexedDB): TelemetryStore {
  let opening: Promise<IDBDatabase> | undefined;

  const open = (): Promise<IDBDatabase> => {
    opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      if (!factory) throw new Error('IndexedDB is not available');
      const request = factory.open(TELEMETRY_DATABASE, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(EVENTS)) request.result.createObjectStore(EVENTS, { keyPath: 'event_id' });
      };
      request.onsuccess = () => {
        const database = request.result;
        // Closed by the browser or asked to make way for a newer version: open afresh next time.
        const forget = () => {
          database.close();
          opening = undefined;
        };
        database.onclose = forget;
        database.onversionchange = forget;
        resolve(database);
      };
      request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
    });
    opening.catch(() => {
      opening = undefined;
    });
    return opening;
  };

  /** One transaction on the events; settles when it completes, with the request's result if any. */
  const transact = async <T,>(mode: IDBTransactionMode, work: (events: IDBObjectStore) => IDBRequest<T> | void): Promise<T | undefined> => {
    const database = await open();
    return new Promise<T | undefined>((resolve, reject) => {
      const transaction = database.transaction(EVENTS, mode);
      const request = work(transaction.objectStore(EVENTS));
      transaction.oncomplete = () => resolve(request ? request.result : undefined);
      transaction.onerror = () => reject(transaction.error ?? new Error('IndexedDB transaction failed'));
      transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB transaction aborted'));
    });
  };

  return {
    async list() {
      return ((await transact('readonly', (events) => events.getAll())) ?? []) as TelemetryEvent[];
    },
    async put(event) {
      await transact('readwrite', (events) => events.put(event));
    },
    async remove(ids) {
      await transact('readwrite', (events) => {
        for (const id of ids) events.delete(id);
      });
    },
    async clear() {
      await transact('readwrite', (events) => events.clear());
    },
  };
}
