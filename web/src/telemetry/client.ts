// The telemetry client: records events into a local queue, keeps the queue
// within its size and age bounds, counts features, operations and errors
// between summaries, and uploads the queue in batches with back-off.
import type { sendServiceRequest, ServiceReply } from '../host';
import {
  APP_VERSION,
  TELEMETRY_EVENT_NAMES,
  TELEMETRY_FEATURES,
  TELEMETRY_MAX_AGE,
  TELEMETRY_STORE_LIMIT,
  eventSize,
  isEssentialEvent,
  randomUuid,
  sanitizeAttributes,
  type TelemetryEvent,
  type TelemetrySource,
} from './vocabulary';

/** The queue the client works through; every operation may fail. */
export interface TelemetryStore {
  /** Every queued event, in no particular order. */
  list(): Promise<TelemetryEvent[]>;
  /** Stores the event under its id, replacing one with the same id. */
  put(event: TelemetryEvent): Promise<void>;
  /** Deletes the events with these ids; ids not queued are ignored. */
  remove(ids: string[]): Promise<void>;
  clear(): Promise<void>;
  /** Permission to upload now, for a queue shared between processes. */
  acquire?(): Promise<boolean>;
  release?(): Promise<void>;
  /** Without a time: the stored earliest retry time. With one: stores it (0 clears). */
  retry?(time?: number): Promise<number | undefined | void>;
}

/** A reply of the telemetry service: the HTTP status, the body text and the usable Retry-After header. */
export type UploadReply = ServiceReply;

/** One request to a remote service: the program's service transport, or a stand-in for tests. */
export type TelemetrySender = typeof sendServiceRequest;

export interface TelemetryClientOptions {
  send: TelemetrySender;
  /** Wall clock, milliseconds since the epoch. */
  now?: () => number;
  /** Uniform in [0, 1). */
  random?: () => number;
  uuid?: () => string;
}

interface Aggregate {
  attributes: Record<string, unknown>;
  count: number;
  total: number;
  max: number;
}

/**
 * What the client knows of the queue without listing it: kept between
 * records so that recording costs the same however long the queue is, and
 * dropped whenever anything else may have changed the queue.
 */
interface QueueAccount {
  count: number;
  bytes: number;
  optional: number;
  oldest: number;
}

export const TRIM_GOAL = TELEMETRY_STORE_LIMIT - 2048;
export const UPLOAD_THRESHOLD = 50;
export const BATCH_EVENTS = 50;
export const BATCH_BYTES = 64 * 1024;
const EMPTY_BATCH_BYTES = eventSize({ events: [] });
const REFUSED_STATUSES = new Set([400, 413, 422]);
const SAMPLE_RATE = 0.1;
const ERRORS_AT_ONCE = 10;
const ERROR_KEYS = new Set(['module', 'code', 'count']);

const timeOf = (event: TelemetryEvent): number =>
  typeof event.occurred_at === 'number' && Number.isFinite(event.occurred_at) ? event.occurred_at : -Infinity;

/** The time a Retry-After value asks to wait for, or 0. */
export function retryAfterTime(value: string | null | undefined, now: number): number {
  if (value === undefined || value === null || value === '') return 0;
  const seconds = Number(value);
  if (Number.isFinite(seconds)) return now + seconds * 1000;
  const date = Date.parse(value);
  return Number.isFinite(date) ? date : 0;
}

/** The back-off delay before its random factor, by earlier consecutive failures. */
export function backoffDelay(failures: number): number {
  return Math.min(300_000, 5000 * 2 ** Math.min(failures, 6));
}

export class TelemetryClient {
  enabled: boolean;
  sending = false;
  controller: AbortController | undefined;
  failures = 0;
  retryAt = 0;
  generation = 0;
  readonly counters = new Map<string, number>();
  readonly errors = new Set<string>();
  readonly operations = new Map<string, Aggregate>();
  readonly session: string;
  private pending: Promise<void> = Promise.resolve();
  private account: QueueAccount | undefined;
  private accountEpoch = 0;
  private readonly sender: TelemetrySender;
  private readonly now: () => number;
  private readonly random: () => number;
  private readonly uuid: () => string;

  constructor(
    readonly source: TelemetrySource,
    readonly installation: string,
    readonly store: TelemetryStore,
    enabled: boolean,
    options: TelemetryClientOptions,
  ) {
    this.enabled = enabled;
    this.sender = options.send;
    this.now = options.now ?? Date.now;
    this.random = options.random ?? Math.random;
    this.uuid = options.uuid ?? randomUuid;
    this.session = this.uuid();
  }

  /** Resolves once every store step appended so far has run. */
  idle(): Promise<void> {
    return this.pending;
  }

  async setEnabled(enabled: boolean): Promise<void> {
    // Both before the first await, so readers see the new state at once.
    this.enabled = enabled;
    this.generation += 1;
    if (enabled) return;
    try {
      this.controller?.abort();
      this.counters.clear();
      for (const key of [...this.operations.keys()]) if (!key.startsWith('error:')) this.operations.delete(key);
      await this.pending;
      await this.removeOptional();
    } catch {
      // The next trim deletes what this one could not.
    }
  }

  async removeOptional(): Promise<void> {
    const events = await this.store.list();
    await this.removeFromStore(events.filter((event) => !isEssentialEvent(event.name)).map((event) => event.event_id), true);
  }

  record(name: string, attributes: Record<string, unknown> = {}): void {
    if (!TELEMETRY_EVENT_NAMES.includes(name)) return;
    const essential = isEssentialEvent(name);
    if (!this.enabled && !essential) return;
    const generation = this.generation;
    let kept: Record<string, unknown> = attributes;
    if (name === 'app.active') kept = { count: 1 };
    else if (name === 'error') kept = Object.fromEntries(Object.entries(attributes).filter(([key]) => ERROR_KEYS.has(key)));
    const event = this.buildEvent(name, kept);
    this.pending = this.pending.then(async () => {
      try {
        // Switched off meanwhile, or switched and back: the optional event goes.
        if (!essential && (!this.enabled || this.generation !== generation)) return;
        const queued = await this.putAndTrim(event);
        if (queued >= UPLOAD_THRESHOLD || (name === 'error' && this.source !== 'cli')) void this.flush();
      } catch {
        // The event is lost; the chain goes on.
      }
    });
  }

  feature(name: string): void {
    if (!this.enabled || !TELEMETRY_FEATURES.includes(name)) return;
    this.counters.set(name, (this.counters.get(name) ?? 0) + 1);
  }

  operation(name: string, outcome: string, durationMs: number, mode = 'local'): void {
    if (!this.enabled) return;
    const attributes = sanitizeAttributes({ operation: name, outcome, mode });
    const duration = Number.isFinite(durationMs) ? durationMs : 0;
    const aggregate = this.aggregate(JSON.stringify(attributes), attributes);
    aggregate.count += 1;
    aggregate.total += Math.max(0, duration);
    aggregate.max = Math.max(aggregate.max, duration);
    if (this.random() < SAMPLE_RATE) {
      this.record('performance', { ...attributes, metric: 'command', duration_ms: duration, sample_rate: SAMPLE_RATE });
    }
  }

  error(module: string, code: string): void {
    const attributes = sanitizeAttributes({ module, code });
    const key = JSON.stringify(attributes);
    const aggregate = this.aggregate(`error:${key}`, attributes);
    aggregate.count += 1;
    // The first of each of the period's first distinct errors goes at once;
    // the rest are counted for the summary.
    if (!this.errors.has(key) && this.errors.size < ERRORS_AT_ONCE) {
      this.errors.add(key);
      this.record('error', { ...attributes, count: 1 });
      aggregate.count -= 1;
    }
  }

  summarize(): void {
    for (const [feature, count] of this.counters) this.record('feature.summary', { feature, count });
    for (const [key, aggregate] of this.operations) {
      if (aggregate.count <= 0) continue;
      const totals = { count: aggregate.count, duration_sum_ms: aggregate.total, duration_max_ms: aggregate.max };
      this.record(key.startsWith('error:') ? 'error' : 'operation', { ...aggregate.attributes, ...totals });
    }
    this.counters.clear();
    this.operations.clear();
    this.errors.clear();
    // Once per period the queue is listed afresh, so writers the client does
    // not see (other pages on the same queue) are accounted for.
    this.forgetAccount();
  }

  /** Drops expired events and, above the size goal, the oldest ones; answers the live events. */
  trim(): Promise<TelemetryEvent[]> {
    return this.trimQueue(false);
  }

  async flush(): Promise<void> {
    if (this.sending) return;
    this.sending = true;
    let acquired = false;
    try {
      await this.pending;
      if (this.store.acquire) {
        acquired = await this.store.acquire();
        if (!acquired) return;
      }
      const stored = this.store.retry ? Number(await this.store.retry()) || 0 : 0;
      this.retryAt = Math.max(this.retryAt, stored);
      if (this.now() < this.retryAt) return;

      const { batch, oversize } = this.nextBatch(await this.trim());
      if (oversize.length > 0) {
        // Too large to go in any batch: it would hold back every upload after it.
        await this.removeFromStore(oversize, false);
        this.record('telemetry.dropped', { count: oversize.length, code: 'EVENT_TOO_LARGE' });
      }
      if (batch.length === 0) return;
      const reply = await this.send(batch);
      const ids = batch.map((event) => event.event_id);
      if (reply.status === 200) {
        await this.acknowledge(ids, reply.body);
      } else if (REFUSED_STATUSES.has(reply.status)) {
        await this.removeFromStore(ids, false);
        this.record('telemetry.dropped', { count: batch.length, code: 'INVALID_BATCH' });
      } else {
        await this.backoff(retryAfterTime(reply.retryAfter, this.now()));
      }
    } catch {
      try {
        await this.backoff(0);
      } catch {
        // The back-off still holds in memory.
      }
    } finally {
      if (acquired) await this.store.release?.().catch(() => undefined);
      this.controller = undefined;
      this.sending = false;
    }
  }

  async send(events: TelemetryEvent[]): Promise<UploadReply> {
    const controller = new AbortController();
    this.controller = controller;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(
        () => {
          reject(new Error('TELEMETRY_TIMEOUT'));
          controller.abort();
        },
        this.source === 'cli' ? 1500 : 5000,
      );
    });
    try {
      const request = this.sender('telemetry', '/api/events', 'POST', JSON.stringify({ events }), undefined, controller.signal);
      return await Promise.race([request, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  async backoff(notBefore: number): Promise<void> {
    const delay = backoffDelay(this.failures);
    this.failures += 1;
    this.retryAt = Math.max(notBefore, this.now() + delay * (0.8 + 0.4 * this.random()));
    await this.store.retry?.(this.retryAt);
  }

  private buildEvent(name: string, attributes: Record<string, unknown>): TelemetryEvent {
    return {
      schema_version: 1,
      event_id: this.uuid(),
      occurred_at: this.now(),
      installation_id: this.installation,
      session_id: this.session,
      source: this.source,
      app_version: APP_VERSION,
      name,
      attributes: sanitizeAttributes(attributes),
    };
  }

  private aggregate(key: string, attributes: Record<string, unknown>): Aggregate {
    let aggregate = this.operations.get(key);
    if (!aggregate) {
      aggregate = { attributes, count: 0, total: 0, max: 0 };
      this.operations.set(key, aggregate);
    }
    return aggregate;
  }

  private forgetAccount(): void {
    this.account = undefined;
    this.accountEpoch += 1;
  }

  /** A store change the record steps do not account for: the queue is listed afresh afterwards. */
  private async unaccounted(change: () => Promise<void>): Promise<void> {
    this.forgetAccount();
    try {
      await change();
    } finally {
      this.forgetAccount();
    }
  }

  private async removeFromStore(ids: string[], always: boolean): Promise<void> {
    if (ids.length > 0) await this.unaccounted(() => this.store.remove(ids));
    else if (always) await this.store.remove(ids);
  }

  /**
   * A record step's store work: the put, then the trim. While the account
   * shows the queue within its bounds the trim needs no listing; the answer
   * is the queue's length either way.
   */
  private async putAndTrim(event: TelemetryEvent): Promise<number> {
    const account = this.account;
    await this.store.put(event);
    if (account && account === this.account) {
      account.count += 1;
      account.bytes += eventSize(event);
      if (!isEssentialEvent(event.name)) account.optional += 1;
      account.oldest = Math.min(account.oldest, timeOf(event));
      const withinBounds =
        account.bytes <= TRIM_GOAL && account.oldest >= this.now() - TELEMETRY_MAX_AGE && (this.enabled || account.optional === 0);
      if (withinBounds) return account.count;
    }
    return (await this.trimQueue(true)).length;
  }

  private async trimQueue(fromRecord: boolean): Promise<TelemetryEvent[]> {
    if (!this.enabled) await this.removeOptional();
    const epoch = this.accountEpoch;
    const listed = await this.store.list();
    const sorted = [...listed].sort((a, b) => timeOf(a) - timeOf(b));
    const cutoff = this.now() - TELEMETRY_MAX_AGE;
    const dropped = new Set<TelemetryEvent>();
    let bytes = 0;
    for (const event of sorted) {
      if (timeOf(event) < cutoff) dropped.add(event);
      else bytes += eventSize(event);
    }
    // Over the goal: the oldest events go first, errors only when nothing else is left.
    for (const errors of [false, true]) {
      for (const event of sorted) {
        if (bytes <= TRIM_GOAL) break;
        if (dropped.has(event) || (event.name === 'error') !== errors) continue;
        dropped.add(event);
        bytes -= eventSize(event);
      }
    }
    let live = sorted;
    if (dropped.size > 0) {
      const ids = [...dropped].map((event) => event.event_id);
      // A record step accounts for its own removals in the listing below.
      if (fromRecord) await this.store.remove(ids);
      else await this.removeFromStore(ids, false);
      live = sorted.filter((event) => !dropped.has(event));
      if (this.enabled) {
        const notice = this.buildEvent('telemetry.dropped', { count: dropped.size });
        if (fromRecord) await this.store.put(notice);
        else await this.unaccounted(() => this.store.put(notice));
        live.push(notice);
      }
    }
    if (fromRecord && epoch === this.accountEpoch) this.account = accountOf(live);
    return live;
  }

  /** Errors first, then oldest first; at most 50 events and 64 KiB of JSON, skipping optional events while off. */
  private nextBatch(live: TelemetryEvent[]): { batch: TelemetryEvent[]; oversize: string[] } {
    const ordered = [...live].sort((a, b) => Number(b.name === 'error') - Number(a.name === 'error') || timeOf(a) - timeOf(b));
    const batch: TelemetryEvent[] = [];
    const oversize: string[] = [];
    let bytes = EMPTY_BATCH_BYTES;
    for (const event of ordered) {
      if (!this.enabled && !isEssentialEvent(event.name)) continue;
      const size = eventSize(event);
      if (EMPTY_BATCH_BYTES + size > BATCH_BYTES) {
        oversize.push(event.event_id);
        continue;
      }
      const added = size + (batch.length > 0 ? 1 : 0);
      if (batch.length >= BATCH_EVENTS || bytes + added > BATCH_BYTES) break;
      batch.push(event);
      bytes += added;
    }
    return { batch, oversize };
  }

  /** A 200 reply: removes the accepted events of the batch; anything short of all of them is a failure. */
  private async acknowledge(ids: string[], body: string): Promise<void> {
    let accepted: unknown;
    try {
      accepted = (JSON.parse(body) as { accepted?: unknown } | null)?.accepted;
    } catch {
      throw new Error('INVALID_ACK');
    }
    if (!Array.isArray(accepted) || !accepted.every((id) => typeof id === 'string')) throw new Error('INVALID_ACK');
    const acceptedIds = new Set(accepted as string[]);
    const removed = ids.filter((id) => acceptedIds.has(id));
    await this.removeFromStore(removed, false);
    if (removed.length < ids.length) throw new Error('PARTIAL_ACK');
    this.failures = 0;
    this.retryAt = 0;
    await this.store.retry?.(0);
  }
}

function accountOf(events: readonly TelemetryEvent[]): QueueAccount {
  const account: QueueAccount = { count: events.length, bytes: 0, optional: 0, oldest: Infinity };
  for (const event of events) {
    account.bytes += eventSize(event);
    if (!isEssentialEvent(event.name)) account.optional += 1;
    account.oldest = Math.min(account.oldest, timeOf(event));
  }
  return account;
}
