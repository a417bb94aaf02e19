// Fakes for telemetry tests and benchmarks: a queue in memory that counts its
// calls, a clock, and a telemetry service whose answers a test decides.
import type { TelemetryClient, TelemetrySender, TelemetryStore, UploadReply } from './client';
import { APP_VERSION, eventSize, type TelemetryEvent } from './vocabulary';

export interface MemoryStore extends TelemetryStore {
  events: Map<string, TelemetryEvent>;
  calls: { list: number; put: number; remove: number };
}

export function memoryStore(initial: readonly TelemetryEvent[] = []): MemoryStore {
  const events = new Map(initial.map((event) => [event.event_id, event]));
  const calls = { list: 0, put: 0, remove: 0 };
  return {
    events,
    calls,
    async list() {
      calls.list += 1;
      return [...events.values()];
    },
    async put(event) {
      calls.put += 1;
      events.set(event.event_id, event);
    },
    async remove(ids) {
      calls.remove += 1;
      for (const id of ids) events.delete(id);
    },
    async clear() {
      events.clear();
    },
  };
}

let counter = 0;

/** A queued event as a store holds it; `pad` grows it by that many bytes. */
export function queuedEvent(name: string, occurredAt: number, pad = 0, source: TelemetryEvent['source'] = 'web'): TelemetryEvent {
  counter += 1;
  return {
    schema_version: 1,
    event_id: `00000000-0000-4000-8000-${counter.toString(16).padStart(12, '0')}`,
    occurred_at: occurredAt,
    installation_id: '11111111-1111-4111-8111-111111111111',
    session_id: '22222222-2222-4222-8222-222222222222',
    source,
    app_version: APP_VERSION,
    name,
    attributes: pad > 0 ? { pad: 'x'.repeat(pad) } : { count: 1 },
  };
}

/** A queued event padded to exactly `bytes` (at least the size of an unpadded one). */
export function eventOfSize(name: string, occurredAt: number, bytes: number): TelemetryEvent {
  const bare = queuedEvent(name, occurredAt, 1);
  const padded = { ...bare, attributes: { pad: 'x'.repeat(1 + bytes - eventSize(bare)) } };
  return padded;
}

export interface FakeService {
  send: TelemetrySender;
  /** The batches received, as parsed request bodies. */
  batches: TelemetryEvent[][];
  signals: AbortSignal[];
  /** Decides the answer for a batch; by default every event is accepted. */
  answer: (batch: TelemetryEvent[]) => UploadReply | Promise<UploadReply>;
}

export function fakeService(): FakeService {
  const service: FakeService = {
    batches: [],
    signals: [],
    answer: (batch) => ok(batch.map((event) => event.event_id)),
    send: async (_service, _path, _method, body, _token, signal) => {
      const batch = (JSON.parse(body ?? '{}') as { events: TelemetryEvent[] }).events;
      service.batches.push(batch);
      if (signal) service.signals.push(signal);
      return service.answer(batch);
    },
  };
  return service;
}

export const ok = (accepted: unknown): UploadReply => ({ status: 200, body: JSON.stringify({ accepted }), retryAfter: null });

export function fakeClock(start = Date.UTC(2025, 0, 1)) {
  let now = start;
  return {
    now: () => now,
    advance(ms: number) {
      now += ms;
    },
  };
}

/**
 * Milliseconds to record `count` events one after the other, each stored
 * before the next; `relist` makes the client list the whole queue every time.
 */
export async function timeRecords(client: TelemetryClient, count: number, relist: boolean): Promise<number> {
  const started = performance.now();
  for (let i = 0; i < count; i += 1) {
    // A summary forgets what the client knows of the queue, so the next record lists it.
    if (relist) client.summarize();
    client.record('feature.summary', { feature: 'search', count: i + 1 });
    await client.idle();
  }
  return performance.now() - started;
}
