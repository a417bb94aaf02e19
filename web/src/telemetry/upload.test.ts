// The telemetry client against the test service's upload route, through the
// program's own transport (the browser path, with fetch routed to the service).
import { describe, expect, it } from 'vitest';
import { sendServiceRequest, TELEMETRY_SERVICE_URL } from '../host';
import { useTestCloudService } from '../host/cloudService.testing';
import { TelemetryClient, TRIM_GOAL } from './client';
import { eventOfSize, fakeClock, memoryStore, queuedEvent, type MemoryStore } from './telemetry.testing';
import { TELEMETRY_MAX_AGE, type TelemetryEvent } from './vocabulary';

const test = useTestCloudService();

function client(options: { enabled?: boolean; queued?: (now: number) => TelemetryEvent[]; random?: number } = {}) {
  const clock = fakeClock();
  const store: MemoryStore = memoryStore(options.queued?.(clock.now()) ?? []);
  const telemetry = new TelemetryClient('web', '11111111-1111-4111-8111-111111111111', store, options.enabled ?? true, {
    send: sendServiceRequest,
    now: clock.now,
    random: () => options.random ?? 0.5,
  });
  const settle = async () => {
    for (let i = 0; i < 5; i += 1) {
      await telemetry.idle();
      await new Promise((done) => setTimeout(done, 20));
    }
  };
  return { telemetry, store, clock, settle };
}

const uploads = () => test.service.requests().filter((request) => request.path === '/api/events');
const received = () => test.service.events() as unknown as TelemetryEvent[];
const many = (count: number, name = 'app.active') => (now: number) =>
  Array.from({ length: count }, (_, i) => queuedEvent(name, now - count + i));

describe('uploading to the telemetry service', () => {
  it('posts batches of at most 50 events as compact JSON, without credentials, and forgets what was accepted', async () => {
    const t = client({ queued: many(120) });
    await t.telemetry.flush();
    const [request] = uploads();
    expect(TELEMETRY_SERVICE_URL).toMatch(/^https:\/\/[^/]+$/);
    expect(request.method).toBe('POST');
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.headers.authorization).toBeUndefined();
    expect(JSON.parse(request.body).events).toHaveLength(50);
    expect(request.body).toBe(JSON.stringify({ events: JSON.parse(request.body).events }));
    expect(received()).toHaveLength(50);
    expect(t.store.events.size).toBe(70);
    expect(t.telemetry.failures).toBe(0);
  });

  it('backs off 5, 10, 20 ... up to 300 seconds while the service fails, and sends nothing before then', async () => {
    test.service.script({ method: 'POST', path: '/api/events', times: 8, reply: { status: 503 } });
    const t = client({ queued: many(3), random: 0 });
    const waits: number[] = [];
    for (let i = 0; i < 8; i += 1) {
      await t.telemetry.flush();
      // Asked again before the time: nothing goes out.
      await t.telemetry.flush();
      waits.push((t.telemetry.retryAt - t.clock.now()) / 1000);
      t.clock.advance(t.telemetry.retryAt - t.clock.now());
    }
    expect(waits).toEqual([4, 8, 16, 32, 64, 128, 240, 240]);
    expect(uploads()).toHaveLength(8);
    await t.telemetry.flush();
    expect([t.telemetry.failures, t.telemetry.retryAt, t.store.events.size]).toEqual([0, 0, 0]);
  });

  it('waits as long as Retry-After asks, in seconds or as a date', async () => {
    const t = client({ queued: many(1) });
    test.service.script({ method: 'POST', path: '/api/events', reply: { status: 429, headers: { 'Retry-After': '120' } } });
    await t.telemetry.flush();
    expect(t.telemetry.retryAt).toBe(t.clock.now() + 120_000);

    const later = t.clock.now() + 3_600_000;
    t.clock.advance(120_000);
    test.service.script({ method: 'POST', path: '/api/events', reply: { status: 503, headers: { 'Retry-After': new Date(later).toUTCString() } } });
    await t.telemetry.flush();
    expect(t.telemetry.retryAt).toBe(later);
    expect(t.store.events.size).toBe(1);
  });

  it('keeps what a partial acknowledgement left out, and backs off', async () => {
    const t = client({ queued: many(3) });
    const ids = [...t.store.events.keys()];
    test.service.script({ method: 'POST', path: '/api/events', reply: { json: { accepted: [ids[0], ids[2], 'someone-else'] } } });
    await t.telemetry.flush();
    expect([...t.store.events.keys()]).toEqual([ids[1]]);
    expect(t.telemetry.failures).toBe(1);
    t.clock.advance(t.telemetry.retryAt - t.clock.now());
    await t.telemetry.flush();
    expect(t.store.events.size).toBe(0);
    expect(received().map((event) => event.event_id)).toEqual([ids[1]]);
  });

  it('drops a refused batch for good and says so in the next upload', async () => {
    const t = client({ queued: many(2) });
    test.service.script({ method: 'POST', path: '/api/events', reply: { status: 413, json: { code: 'TOO_LARGE', message: 'x' } } });
    await t.telemetry.flush();
    await t.settle();
    await t.telemetry.flush();
    expect(received().map((event) => [event.name, event.attributes])).toEqual([['telemetry.dropped', { count: 2, code: 'INVALID_BATCH' }]]);
    expect(t.telemetry.failures).toBe(0);
  });

  it('trims the queue to its age and size bounds and reports the drop', async () => {
    const t = client({
      queued: (now) => [
        queuedEvent('performance', now - TELEMETRY_MAX_AGE - 1),
        eventOfSize('performance', now - 2000, TRIM_GOAL - 500),
        queuedEvent('error', now - 3000),
      ],
    });
    // Shed the old and the oversized, keep the error; the new event tips it over the goal.
    t.telemetry.record('app.active');
    await t.settle();
    const left = [...t.store.events.values()].map((event) => event.name).sort();
    expect(left).toEqual(['app.active', 'error', 'telemetry.dropped']);
    await t.telemetry.flush();
    expect(received().map((event) => event.name)).toEqual(['error', 'app.active', 'telemetry.dropped']);
    expect(received().find((event) => event.name === 'telemetry.dropped')?.attributes).toEqual({ count: 2 });
  });

  it('while off sends the essential events and queues nothing optional', async () => {
    const t = client({ enabled: false, queued: (now) => [queuedEvent('performance', now - 10), queuedEvent('app.active', now - 5)] });
    t.telemetry.record('app.start', { os: 'linux' });
    t.telemetry.record('performance', { metric: 'startup', duration_ms: 3, sample_rate: 1 });
    t.telemetry.feature('search');
    t.telemetry.operation('local.save', 'success', 4);
    t.telemetry.summarize();
    t.telemetry.record('app.active');
    expect([...t.store.events.values()].map((event) => event.name)).toEqual(['performance', 'app.active']);
    // An error goes out at once, with the essential events queued before it.
    t.telemetry.error('project', 'LOCAL_FILE_ERROR');
    await t.settle();
    expect(received().map((event) => event.name).sort()).toEqual(['app.active', 'app.active', 'error']);
    // The optional event an earlier run left is deleted by the trimming, never sent.
    expect(t.store.events.size).toBe(0);
  });

  it('drops an event too large for any batch and uploads the rest', async () => {
    const t = client({ queued: (now) => [eventOfSize('error', now - 10, 80_000), queuedEvent('app.active', now - 5)] });
    await t.telemetry.flush();
    await t.settle();
    await t.telemetry.flush();
    expect(received().map((event) => [event.name, event.attributes])).toEqual([
      ['app.active', { count: 1 }],
      ['telemetry.dropped', { count: 1, code: 'EVENT_TOO_LARGE' }],
    ]);
    expect(t.store.events.size).toBe(0);
  });

  // Told apart by order, not by the clock: a timer of the test set to fire half
  // a second before the client's finds the upload still waiting, and had the
  // client waited for the late answer, that answer would count as a success.
  it('gives up on a service that does not answer within 5 seconds and keeps the events', { timeout: 60_000 }, async () => {
    const t = client({ queued: many(1) });
    test.service.script({ method: 'POST', path: '/api/events', reply: { headDelayMs: 20_000, json: { accepted: [] } } });
    let settled = false;
    const flushing = t.telemetry.flush().finally(() => {
      settled = true;
    });
    await new Promise((done) => setTimeout(done, 4500));
    expect(settled).toBe(false);
    await flushing;
    expect(uploads()).toHaveLength(1);
    expect(t.telemetry.failures).toBe(1);
    expect(t.store.events.size).toBe(1);
  });
});
