import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AutomationReply } from './executor';
import { POLL_INTERVAL_MS, startAutomationPolling, type AutomationHost, type AutomationRequest } from './polling';

const OK: AutomationReply = { ok: true, version: 1, changed: false, results: [] };

/** A host whose requests come from a queue and whose calls are logged in order. */
function fakeHost(requests: (AutomationRequest | Error | null)[], ready: boolean | Error = true) {
  const calls: string[] = [];
  const finished: { id: string; reply: AutomationReply }[] = [];
  const host: AutomationHost = {
    ready: async () => {
      calls.push('ready');
      if (ready instanceof Error) throw ready;
      return ready;
    },
    next: async () => {
      calls.push('next');
      const request = requests.shift() ?? null;
      if (request instanceof Error) throw request;
      return request;
    },
    finish: async (id, reply) => {
      calls.push(`finish ${id}`);
      finished.push({ id, reply });
      if (id === 'undeliverable') throw new Error('gone');
    },
  };
  return { host, calls, finished };
}

describe('the polling loop', () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    warn.mockRestore();
  });

  it('polls at once when ready, then 180 ms after each poll ended, never overlapping', async () => {
    const { host, calls } = fakeHost([{ id: 'r1', plan: { slow: true } }]);
    let release!: () => void;
    const handler = vi.fn(() => new Promise<AutomationReply>((done) => (release = () => done(OK))));
    const stop = startAutomationPolling(handler, host);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['ready', 'next']);
    // The handler takes a second; no poll starts meanwhile.
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls).toEqual(['ready', 'next']);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['ready', 'next', 'finish r1']);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1);
    expect(calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual(['ready', 'next', 'finish r1', 'next']);
    stop();
  });

  it('hands the host a reply without lone surrogates, which it could not write', async () => {
    const { host, finished } = fakeHost([{ id: 'r1', plan: {} }]);
    const reply: AutomationReply = { ok: true, version: 1, changed: false, results: [{ op: 'project.status', value: { name: 'Flow \ud83d' } }] };
    const stop = startAutomationPolling(() => reply, host);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(finished[0].reply).toEqual({ ok: true, version: 1, changed: false, results: [{ op: 'project.status', value: { name: 'Flow \ufffd' } }] });
    stop();
  });

  it.each([
    ['automation is off', false],
    ['the ready marker could not be written', new Error('disk full')],
  ])('does not poll when %s', async (_name, ready) => {
    const { host, calls } = fakeHost([], ready);
    startAutomationPolling(() => OK, host);
    await vi.advanceTimersByTimeAsync(2000);
    expect(calls).toEqual(['ready']);
    expect(warn).toHaveBeenCalledTimes(ready instanceof Error ? 1 : 0);
  });

  it('answers a throwing handler with APP_ERROR and keeps going after host errors and undeliverable replies', async () => {
    const { host, calls, finished } = fakeHost([
      { id: 'r1', plan: null },
      new Error('listing failed'),
      { id: 'undeliverable', plan: {} },
      { id: 'r3', plan: { x: 1 } },
    ]);
    const handler = vi.fn((plan: unknown) => {
      if (plan === null) throw new Error('broken');
      if (typeof plan === 'object' && Object.keys(plan as object).length === 0) return OK;
      throw 'plain text';
    });
    const stop = startAutomationPolling(handler, host);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 5);
    expect(finished.map((entry) => entry.id)).toEqual(['r1', 'undeliverable', 'r3']);
    expect(finished[0].reply).toEqual({ ok: false, version: 1, code: 'APP_ERROR', message: 'broken' });
    expect(finished[2].reply).toEqual({ ok: false, version: 1, code: 'APP_ERROR', message: 'plain text' });
    expect(warn.mock.calls.map((args: unknown[]) => args[0])).toEqual(['Kelvaris automation:', 'Kelvaris automation:']);
    expect(calls.filter((call) => call === 'next').length).toBeGreaterThanOrEqual(5);
    stop();
  });

  it('answers a request the host refused unread with APP_ERROR and its reason, without running it', async () => {
    const { host, finished } = fakeHost([
      { id: 'big', plan: null, refused: 'too large' },
      { id: 'r2', plan: {} },
    ]);
    const handler = vi.fn(() => OK);
    const stop = startAutomationPolling(handler, host);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 2);
    expect(finished).toEqual([
      { id: 'big', reply: { ok: false, version: 1, code: 'APP_ERROR', message: 'too large' } },
      { id: 'r2', reply: OK },
    ]);
    expect(handler).toHaveBeenCalledTimes(1);
    stop();
  });

  it('stops: a running poll finishes its call but schedules nothing', async () => {
    const { host, calls } = fakeHost([{ id: 'r1', plan: {} }]);
    let release!: () => void;
    const stop = startAutomationPolling(() => new Promise((done) => (release = () => done(OK))), host);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    release();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 10);
    expect(calls).toEqual(['ready', 'next', 'finish r1']);
  });

  it('does not start polling when stopped before the host answered ready', async () => {
    const { host, calls } = fakeHost([]);
    startAutomationPolling(() => OK, host)();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
    expect(calls).toEqual(['ready']);
  });
});
