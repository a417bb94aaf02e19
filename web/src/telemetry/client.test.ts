import { afterEach, describe, expect, it, vi } from 'vitest';
import { TRIM_GOAL, TelemetryClient, backoffDelay, retryAfterTime, type TelemetryStore } from './client';
import { eventOfSize, fakeClock, fakeService, memoryStore, ok, queuedEvent, type MemoryStore } from './telemetry.testing';
import { TELEMETRY_MAX_AGE, eventSize, type TelemetryEvent } from './vocabulary';

const INSTALLATION = '11111111-1111-4111-8111-111111111111';

function setup(options: { enabled?: boolean; store?: MemoryStore; random?: () => number } = {}) {
  const store = options.store ?? memoryStore();
  const clock = fakeClock();
  const service = fakeService();
  const client = new TelemetryClient('web', INSTALLATION, store, options.enabled ?? true, {
    send: service.send,
    now: clock.now,
    random: options.random ?? (() => 0.5),
  });
  const settle = async () => {
    await client.idle();
    await new Promise((done) => setTimeout(done, 0));
  };
  const queued = () => [...store.events.values()];
  const names = () => queued().map((event) => event.name);
  return { store, clock, service, client, settle, queued, names };
}

afterEach(() => vi.useRealTimers());

describe('recording', () => {
  it('keeps only essential events while off, and starts an upload for an error', async () => {
    const t = setup({ enabled: false });
    t.client.record('performance', { metric: 'startup', duration_ms: 5, sample_rate: 1 });
    t.client.record('error', { module: 'app', code: 'X', count: 3, extra: 1 });
    await t.settle();
    expect(t.service.batches).toHaveLength(1);
    expect(t.service.batches[0].map((event) => event.attributes)).toEqual([{ module: 'app', code: 'X', count: 3 }]);
    expect(t.queued()).toEqual([]);
  });

  it('builds whole events, forces app.active to a count of 1 and ignores unknown names', async () => {
    const t = setup();
    t.client.record('app.active', { count: 9 });
    t.client.record('no.such.event');
    await t.settle();
    expect(t.queued()).toEqual([
      {
        schema_version: 1,
        event_id: expect.stringMatching(/^[0-9a-f-]{36}$/),
        occurred_at: t.clock.now(),
        installation_id: INSTALLATION,
        session_id: t.client.session,
        source: 'web',
        app_version: '0.1.0',
        name: 'app.active',
        attributes: { count: 1 },
      },
    ]);
    expect(Object.keys(t.queued()[0])).toEqual([
      'schema_version',
      'event_id',
      'occurred_at',
      'installation_id',
      'session_id',
      'source',
      'app_version',
      'name',
      'attributes',
    ]);
  });

  it('discards optional events recorded before a switch that had not been stored yet', async () => {
    const t = setup();
    t.client.record('app.start', { os: 'linux' });
    t.client.record('error', { module: 'app', code: 'X' });
    const off = t.client.setEnabled(false);
    expect(t.client.enabled).toBe(false);
    await off;
    await t.settle();
    expect(t.names()).toEqual([]);
    expect(t.service.batches.flat().map((event) => event.name)).toEqual(['error']);
  });

  it('loses an event whose store step fails, and goes on with the next', async () => {
    const store = memoryStore();
    const put = store.put;
    store.put = vi.fn(async (event: TelemetryEvent) => {
      if (event.attributes.metric === 'startup') throw new Error('disk full');
      return put(event);
    });
    const t = setup({ store });
    t.client.record('performance', { metric: 'startup' });
    t.client.record('performance', { metric: 'memory' });
    await t.settle();
    expect(t.queued().map((event) => event.attributes.metric)).toEqual(['memory']);
  });
});

describe('period counts', () => {
  it('sends the first of the first ten distinct errors at once and counts the rest', async () => {
    const t = setup();
    for (let i = 0; i < 5; i += 1) t.client.error('project', 'LOCAL_FILE_ERROR');
    for (let i = 0; i < 10; i += 1) t.client.error('cloud', `CODE_${i}`);
    t.service.answer = () => ({ status: 503, body: '', retryAfter: null });
    await t.settle();
    const atOnce = t.names().filter((name) => name === 'error');
    expect(atOnce).toHaveLength(10);
    expect(t.queued().some((event) => event.attributes.code === 'CODE_9')).toBe(false);

    t.client.summarize();
    await t.settle();
    const summary = t.queued().filter((event) => event.attributes.count !== 1);
    expect(summary.map((event) => event.attributes)).toEqual([{ module: 'project', code: 'LOCAL_FILE_ERROR', count: 4 }]);
    expect(t.queued().filter((event) => event.attributes.code === 'CODE_9').map((event) => event.attributes.count)).toEqual([1]);
  });

  it('counts only known features, and aggregates operations by their attributes', async () => {
    const t = setup();
    t.client.feature('Search');
    for (let i = 0; i < 3; i += 1) t.client.feature('search');
    t.client.operation('local.save', 'success', 120);
    t.client.operation('local.save', 'success', 80);
    t.client.operation('local.save', 'success', -5);
    t.client.operation('login', 'failure', 30, 'cloud');
    t.client.summarize();
    await t.settle();
    expect(t.queued().map((event) => [event.name, event.attributes])).toEqual([
      ['feature.summary', { feature: 'search', count: 3 }],
      ['operation', { operation: 'local.save', outcome: 'success', mode: 'local', count: 3, duration_sum_ms: 200, duration_max_ms: 120 }],
      ['operation', { operation: 'login', outcome: 'failure', mode: 'cloud', count: 1, duration_sum_ms: 30, duration_max_ms: 30 }],
    ]);
    expect(t.client.counters.size + t.client.operations.size + t.client.errors.size).toBe(0);
  });

  it('samples one operation in ten as a command metric, and nothing while off', async () => {
    const t = setup({ random: () => 0.05 });
    t.client.operation('local.open', 'cancelled', 7);
    await t.settle();
    expect(t.queued().map((event) => event.attributes)).toEqual([
      { operation: 'local.open', outcome: 'cancelled', mode: 'local', metric: 'command', duration_ms: 7, sample_rate: 0.1 },
    ]);
    await t.client.setEnabled(false);
    t.client.operation('local.open', 'success', 7);
    t.client.feature('search');
    t.client.summarize();
    await t.settle();
    expect(t.queued()).toEqual([]);
  });

  it('switching off forgets features and operations but keeps error counts', async () => {
    const t = setup();
    t.client.feature('copy');
    t.client.operation('local.save', 'success', 1);
    t.client.error('app', 'A');
    t.client.error('app', 'A');
    await t.client.setEnabled(false);
    t.client.summarize();
    await t.settle();
    expect(t.queued().map((event) => [event.name, event.attributes.count])).toEqual([['error', 1]]);
  });
});

describe('trimming', () => {
  const DAY = 86_400_000;

  it('drops expired events and, above the goal, the oldest non-errors before any error', async () => {
    const t = setup();
    const now = t.clock.now();
    const exactlyWeek = queuedEvent('performance', now - TELEMETRY_MAX_AGE);
    const expired = queuedEvent('performance', now - TELEMETRY_MAX_AGE - 1);
    const oldError = queuedEvent('error', now - 3 * DAY);
    const rest = [exactlyWeek, oldError];
    const fillBytes = TRIM_GOAL - rest.reduce((sum, event) => sum + eventSize(event), 0);
    const filler = eventOfSize('performance', now - DAY, fillBytes);
    t.store.events.clear();
    for (const event of [expired, ...rest, filler]) t.store.events.set(event.event_id, event);

    // Exactly at the goal: only the expired event goes.
    let live = await t.client.trim();
    expect(live.map((event) => event.event_id)).toContain(exactlyWeek.event_id);
    expect(t.store.events.has(expired.event_id)).toBe(false);
    const notice = live.find((event) => event.name === 'telemetry.dropped');
    expect(notice?.attributes).toEqual({ count: 1 });
    t.store.events.delete(notice!.event_id);

    // One byte over: the oldest non-error goes; the error stays although older.
    const extra = queuedEvent('app.active', now);
    t.store.events.set(extra.event_id, extra);
    t.store.events.set(filler.event_id, eventOfSize('performance', now - DAY, fillBytes - eventSize(extra) + 1));
    live = await t.client.trim();
    expect(t.store.events.has(exactlyWeek.event_id)).toBe(false);
    expect(t.store.events.has(oldError.event_id)).toBe(true);
    expect(live.map((event) => event.event_id)).not.toContain(exactlyWeek.event_id);
  });

  it('drops errors only when nothing else is left to drop', async () => {
    const t = setup({ enabled: false });
    const now = t.clock.now();
    const errors = [0, 1, 2].map((i) => eventOfSize('error', now - 1000 + i, 2_000_000));
    for (const event of errors) t.store.events.set(event.event_id, event);
    await t.client.trim();
    expect([...t.store.events.keys()]).toEqual([errors[1].event_id, errors[2].event_id]);
  });

  it('leaves a dropped notice only while on', async () => {
    for (const enabled of [true, false]) {
      const t = setup({ enabled });
      const expired = [1, 2, 3].map((i) => queuedEvent('app.active', t.clock.now() - TELEMETRY_MAX_AGE - i));
      for (const event of expired) t.store.events.set(event.event_id, event);
      await t.client.trim();
      expect(t.queued().map((event) => [event.name, event.attributes])).toEqual(enabled ? [['telemetry.dropped', { count: 3 }]] : []);
    }
  });

  it('does not list the queue on every record while the queue is within bounds, yet trims at the bounds', async () => {
    const t = setup();
    // Uploads wait far beyond the test, so only the record steps trim.
    t.service.answer = () => ({ status: 503, body: '', retryAfter: '99999999' });
    for (let i = 0; i < 100; i += 1) t.client.record('app.active');
    await t.settle();
    const listings = t.store.calls.list;
    for (let i = 0; i < 100; i += 1) t.client.record('app.active');
    await t.settle();
    expect(t.store.calls.list).toBe(listings);
    expect(t.store.events.size).toBe(200);

    t.clock.advance(TELEMETRY_MAX_AGE + 1);
    t.client.record('app.active');
    await t.settle();
    expect(t.names().sort()).toEqual(['app.active', 'telemetry.dropped']);

    const full = setup();
    const filler = eventOfSize('performance', full.clock.now() - 1, TRIM_GOAL - 1000);
    full.store.events.set(filler.event_id, filler);
    full.service.answer = t.service.answer;
    for (let i = 0; i < 5; i += 1) full.client.record('app.active');
    await full.settle();
    expect(full.store.events.has(filler.event_id)).toBe(false);
  });

  it('sees what another page added to the queue after the next summary', async () => {
    const t = setup();
    t.service.answer = () => ({ status: 503, body: '', retryAfter: null });
    t.client.record('app.active');
    await t.settle();
    const outside = eventOfSize('app.active', t.clock.now(), TRIM_GOAL);
    t.store.events.set(outside.event_id, outside);
    t.client.summarize();
    t.client.record('app.active');
    await t.settle();
    expect(t.store.events.has(outside.event_id)).toBe(false);
  });
});

describe('uploading', () => {
  function fill(t: ReturnType<typeof setup>, events: TelemetryEvent[]) {
    for (const event of events) t.store.events.set(event.event_id, event);
  }

  it('sends at most 50 events, errors first then oldest first', async () => {
    const t = setup();
    const now = t.clock.now();
    const events = Array.from({ length: 120 }, (_, i) => queuedEvent(i % 40 === 39 ? 'error' : 'app.active', now - 1000 + i));
    fill(t, events);
    await t.client.flush();
    const sent = t.service.batches[0];
    expect(sent).toHaveLength(50);
    expect(sent.slice(0, 3).map((event) => event.name)).toEqual(['error', 'error', 'error']);
    const times = sent.slice(3).map((event) => event.occurred_at);
    expect(times).toEqual([...times].sort((a, b) => a - b));
    expect(t.store.events.size).toBe(70);
    expect(t.client.failures).toBe(0);
  });

  it('stops the batch before the event that would pass 64 KiB, even when later ones are small', async () => {
    const t = setup();
    const now = t.clock.now();
    const big = [eventOfSize('app.active', now - 3, 30_000), eventOfSize('app.active', now - 2, 30_000)];
    const tooMuch = eventOfSize('app.active', now - 1, 6000);
    fill(t, [...big, tooMuch, queuedEvent('app.active', now)]);
    await t.client.flush();
    expect(t.service.batches[0].map((event) => event.event_id)).toEqual(big.map((event) => event.event_id));
  });

  it('drops and counts an event too large for any batch instead of stalling behind it', async () => {
    const t = setup();
    const now = t.clock.now();
    const huge = eventOfSize('error', now - 10, 70_000);
    const small = queuedEvent('app.active', now - 5);
    fill(t, [huge, small]);
    await t.client.flush();
    await t.settle();
    expect(t.service.batches.map((batch) => batch.map((event) => event.event_id))).toEqual([[small.event_id]]);
    expect(t.store.events.has(huge.event_id)).toBe(false);
    expect(t.queued().map((event) => [event.name, event.attributes])).toEqual([['telemetry.dropped', { count: 1, code: 'EVENT_TOO_LARGE' }]]);
  });

  it.each([
    ['an empty acknowledgement', () => ok([]), 3],
    ['a partial acknowledgement', (batch: TelemetryEvent[]) => ok([batch[0].event_id, batch[2].event_id, 'other']), 1],
    ['a body that is not JSON', () => ({ status: 200, body: 'accepted', retryAfter: null }), 3],
    ['an acknowledgement that is not a list of texts', (batch: TelemetryEvent[]) => ok([batch[0].event_id, 3]), 3],
    ['a 204 reply', () => ({ status: 204, body: '', retryAfter: null }), 3],
  ])('backs off after %s and keeps what was not accepted', async (_, answer, left) => {
    const t = setup();
    fill(t, [1, 2, 3].map((i) => queuedEvent('app.active', t.clock.now() - i)));
    t.service.answer = answer;
    await t.client.flush();
    expect(t.store.events.size).toBe(left);
    expect(t.client.failures).toBe(1);
    expect(t.client.retryAt).toBeGreaterThan(t.clock.now());
  });

  it.each([400, 413, 422])('drops a batch refused with %i for good, without back-off', async (status) => {
    for (const enabled of [true, false]) {
      const t = setup({ enabled });
      fill(t, [1, 2].map((i) => queuedEvent('error', t.clock.now() - i)));
      t.service.answer = () => ({ status, body: '', retryAfter: null });
      await t.client.flush();
      await t.settle();
      expect(t.client.failures).toBe(0);
      expect(t.queued().map((event) => [event.name, event.attributes])).toEqual(
        enabled ? [['telemetry.dropped', { count: 2, code: 'INVALID_BATCH' }]] : [],
      );
    }
  });

  it('waits as long as Retry-After asks, and at least the back-off', async () => {
    const now = Date.UTC(2025, 0, 1);
    const inAnHour = new Date(now + 3_600_000).toUTCString();
    expect(retryAfterTime('120', now)).toBe(now + 120_000);
    expect(retryAfterTime(inAnHour, now)).toBe(now + 3_600_000);
    expect(retryAfterTime('soon', now)).toBe(0);
    expect(retryAfterTime(null, now)).toBe(0);
    expect(retryAfterTime('', now)).toBe(0);

    for (const [header, atLeast, atMost] of [
      ['120', 120_000, 120_000],
      [inAnHour, 3_600_000, 3_600_000],
      ['soon', 4000, 6000],
      [null, 4000, 6000],
    ] as const) {
      const t = setup();
      fill(t, [queuedEvent('app.active', now)]);
      t.service.answer = () => ({ status: 503, body: '', retryAfter: header });
      await t.client.flush();
      expect(t.client.retryAt - t.clock.now()).toBeGreaterThanOrEqual(atLeast);
      expect(t.client.retryAt - t.clock.now()).toBeLessThanOrEqual(atMost);
      // Nothing is sent again before that time.
      await t.client.flush();
      expect(t.service.batches).toHaveLength(1);
    }
  });

  it('doubles the back-off from 5 s up to 300 s, scaled by 0.8 to 1.2', async () => {
    expect([0, 1, 2, 3, 4, 5, 6, 7, 20].map(backoffDelay)).toEqual([5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000, 300000]);
    for (const [r, factor] of [
      [0, 0.8],
      [0.999999, 1.2],
    ]) {
      const t = setup({ random: () => r });
      fill(t, [queuedEvent('app.active', t.clock.now())]);
      t.service.answer = () => ({ status: 500, body: '', retryAfter: null });
      const waits: number[] = [];
      for (let i = 0; i < 8; i += 1) {
        await t.client.flush();
        waits.push(Math.round((t.client.retryAt - t.clock.now()) / 1000));
        t.clock.advance(t.client.retryAt - t.clock.now());
      }
      expect(waits).toEqual([5, 10, 20, 40, 80, 160, 300, 300].map((s) => Math.round(s * factor)));
    }
    // A full acknowledgement starts the sequence again.
    const t = setup();
    fill(t, [queuedEvent('app.active', t.clock.now())]);
    t.client.failures = 4;
    await t.client.flush();
    expect([t.client.failures, t.client.retryAt]).toEqual([0, 0]);
  });

  it('runs one flush at a time', async () => {
    const t = setup();
    fill(t, [queuedEvent('app.active', t.clock.now())]);
    let release!: () => void;
    t.service.answer = (batch) => new Promise((done) => (release = () => done(ok(batch.map((event) => event.event_id)))));
    const first = t.client.flush();
    await vi.waitFor(() => expect(t.service.batches).toHaveLength(1), { timeout: 30_000 });
    await t.client.flush();
    expect(t.service.batches).toHaveLength(1);
    release();
    await first;
    expect(t.store.events.size).toBe(0);
  });

  it('gives up on an upload without a reply after 5 s and keeps its events', async () => {
    vi.useFakeTimers();
    const t = setup();
    fill(t, [queuedEvent('app.active', t.clock.now())]);
    t.service.answer = () => new Promise(() => undefined);
    const flushing = t.client.flush();
    await vi.advanceTimersByTimeAsync(4999);
    expect(t.client.sending).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await flushing;
    expect(t.client.failures).toBe(1);
    expect(t.service.signals[0].aborted).toBe(true);
    expect(t.store.events.size).toBe(1);
  });

  it('switching off aborts the upload in flight, deletes optional events and sends the essential ones later', async () => {
    const t = setup();
    const now = t.clock.now();
    fill(t, [queuedEvent('performance', now - 2), queuedEvent('error', now - 1)]);
    t.service.answer = () =>
      new Promise((_, reject) => t.service.signals.at(-1)!.addEventListener('abort', () => reject(new Error('aborted'))));
    const flushing = t.client.flush();
    await vi.waitFor(() => expect(t.service.batches).toHaveLength(1), { timeout: 30_000 });
    await t.client.setEnabled(false);
    await flushing;
    expect(t.client.failures).toBe(1);
    expect(t.names()).toEqual(['error']);

    t.service.answer = (batch) => ok(batch.map((event) => event.event_id));
    t.clock.advance(10_000);
    await t.client.flush();
    expect(t.service.batches[1].map((event) => event.name)).toEqual(['error']);
    expect(t.store.events.size).toBe(0);
  });

  it('counts a store failure during a flush as a failed upload', async () => {
    const store: MemoryStore = memoryStore();
    const failing: TelemetryStore = { ...store, list: () => Promise.reject(new Error('gone')) };
    const clock = fakeClock();
    const client = new TelemetryClient('desktop', INSTALLATION, failing, true, { send: fakeService().send, now: clock.now });
    await expect(client.flush()).resolves.toBeUndefined();
    expect(client.failures).toBe(1);
    expect(client.sending).toBe(false);
  });
});
