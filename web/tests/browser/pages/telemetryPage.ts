// A page that drives the telemetry client over the browser's real database,
// for the telemetry benchmark: `window.__telemetry` fills the queue and times
// recording into it.
import { TelemetryClient } from '../../../src/telemetry/client';
import { createBrowserTelemetryStore, TELEMETRY_DATABASE } from '../../../src/telemetry/stores';
import { queuedEvent, timeRecords } from '../../../src/telemetry/telemetry.testing';

export interface TelemetryPageApi {
  /** Empties the queue, then puts `count` events into it in one transaction. */
  fill(count: number): Promise<void>;
  /** Milliseconds to record `count` events and have them stored; `relist` lists the queue on every record. */
  record(count: number, relist: boolean): Promise<number>;
  queued(): Promise<number>;
}

declare global {
  interface Window {
    __telemetry: TelemetryPageApi;
  }
}

const store = createBrowserTelemetryStore();
// The service is out of reach, as for a user whose queue has grown this long.
const offline = () => Promise.reject(new Error('SERVER_UNREACHABLE'));

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(TELEMETRY_DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore('events', { keyPath: 'event_id' });
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

window.__telemetry = {
  async fill(count) {
    await store.clear();
    const database = await openDatabase();
    await new Promise<void>((resolve, reject) => {
      const transaction = database.transaction('events', 'readwrite');
      const events = transaction.objectStore('events');
      for (let i = 0; i < count; i += 1) events.put(queuedEvent('feature.summary', Date.now() - count + i));
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
    });
    database.close();
  },
  async record(count, relist) {
    const client = new TelemetryClient('web', '11111111-1111-4111-8111-111111111111', store, true, { send: offline });
    return timeRecords(client, count, relist);
  },
  async queued() {
    return (await store.list()).length;
  },
};
