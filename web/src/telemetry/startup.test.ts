import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installTelemetryClient } from './recorder';
import { createTelemetryRuntime, ENABLED_KEY, environmentAttributes, INSTALLATION_KEY, type TelemetryEnvironment } from './startup';
import { fakeClock, fakeService, memoryStore, queuedEvent, type MemoryStore } from './telemetry.testing';

let stored: Map<string, string>;

beforeEach(() => {
  stored = new Map();
  vi.stubGlobal('localStorage', {
    getItem: (key: string) => stored.get(key) ?? null,
    setItem: (key: string, value: string) => stored.set(key, String(value)),
    removeItem: (key: string) => stored.delete(key),
  });
});

afterEach(() => {
  installTelemetryClient(undefined);
  vi.unstubAllGlobals();
});

function page(options: { desktop?: boolean; store?: MemoryStore; random?: number } = {}) {
  const store = options.store ?? memoryStore();
  const clock = fakeClock();
  const service = fakeService();
  let pageTime = 0;
  const window = new EventTarget() as unknown as Window;
  const document = Object.assign(new EventTarget(), {
    visibilityState: 'visible' as DocumentVisibilityState,
    documentElement: { lang: 'en' },
  });
  const timers: [() => void, number][] = [];
  const env: TelemetryEnvironment = {
    desktop: options.desktop ?? false,
    send: service.send,
    makeStore: () => store,
    now: clock.now,
    pageClock: () => pageTime,
    random: () => options.random ?? 0.5,
    userAgent: () => 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
    window,
    document: document as unknown as Document,
    setInterval: (run, ms) => timers.push([run, ms]),
  };
  const runtime = createTelemetryRuntime(env);
  const settle = async () => {
    await runtime.client()?.idle();
    await new Promise((done) => setTimeout(done, 0));
    await runtime.client()?.idle();
  };
  const names = () => [...store.events.values()].map((event) => event.name);
  const setPageTime = (ms: number) => (pageTime = ms);
  return { runtime, store, service, window, document, timers, settle, names, setPageTime, clock };
}

describe('start-up', () => {
  it('in a browser starts off: app.active at start and errors, nothing optional', async () => {
    const p = page();
    p.service.answer = () => ({ status: 503, body: '', retryAfter: null });
    expect(p.runtime.isTelemetryEnabled()).toBe(false);
    p.runtime.startTelemetry();
    p.runtime.recordStartupMetric();
    p.window.dispatchEvent(new Event('error'));
    p.window.dispatchEvent(new Event('unhandledrejection'));
    await p.settle();
    expect(p.names()).toEqual(['app.active', 'error', 'error']);
    expect([...p.store.events.values()].map((event) => event.attributes.code).slice(1)).toEqual(['UNHANDLED_ERROR', 'UNHANDLED_REJECTION']);
    expect(p.runtime.client()?.source).toBe('web');
    expect(p.timers.map(([, ms]) => ms)).toEqual([1000, 60000]);
  });

  it('on the desktop starts on and records app.start before app.active', async () => {
    const p = page({ desktop: true });
    p.runtime.startTelemetry();
    p.setPageTime(321);
    p.runtime.recordStartupMetric();
    await p.settle();
    expect(p.names()).toEqual(['app.start', 'app.active', 'performance']);
    expect([...p.store.events.values()][2].attributes).toEqual({ metric: 'startup', duration_ms: 321, sample_rate: 1 });
    expect(p.runtime.client()?.source).toBe('desktop');
  });

  it.each(['false', 'TRUE', 'yes'])('takes a stored %j on the desktop as off and deletes optional leftovers', async (value) => {
    stored.set(ENABLED_KEY, value);
    const now = fakeClock().now();
    const leftover = [queuedEvent('performance', now - 2), queuedEvent('app.active', now - 1)];
    const p = page({ desktop: true, store: memoryStore(leftover) });
    p.runtime.startTelemetry();
    await p.settle();
    expect(p.runtime.isTelemetryEnabled()).toBe(false);
    expect(p.names()).toEqual(['app.active', 'app.active']);
  });

  it('keeps a valid installation id and replaces an invalid one', () => {
    const unusual = 'abcdef0123456789-abcdef0123456789-ab';
    stored.set(INSTALLATION_KEY, unusual);
    const kept = page();
    kept.runtime.startTelemetry();
    expect(kept.runtime.client()?.installation).toBe(unusual);

    stored.set(INSTALLATION_KEY, 'ABCDEF01-1111-4222-8333-444455556666');
    const replaced = page();
    replaced.runtime.startTelemetry();
    const id = replaced.runtime.client()?.installation;
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4/);
    expect(stored.get(INSTALLATION_KEY)).toBe(id);
  });

  it('starts one client per page', () => {
    const p = page();
    p.runtime.startTelemetry();
    const first = p.runtime.client();
    p.runtime.startTelemetry();
    expect(p.runtime.client()).toBe(first);
  });
});

describe('the switch', () => {
  it('on: stores it, records app.start and tells every view at once', async () => {
    const p = page();
    p.runtime.startTelemetry();
    const seen: boolean[] = [];
    const unsubscribe = p.runtime.subscribeTelemetryEnabled(() => seen.push(p.runtime.isTelemetryEnabled()));
    const switching = p.runtime.setTelemetryEnabled(true);
    expect(seen).toEqual([true]);
    await switching;
    await p.settle();
    expect(stored.get(ENABLED_KEY)).toBe('true');
    expect(p.names()).toContain('app.start');
    unsubscribe();
    await p.runtime.setTelemetryEnabled(false);
    expect(seen).toEqual([true]);
  });

  it('off: stores it, resets the active time and deletes queued optional events', async () => {
    const p = page({ desktop: true });
    p.runtime.startTelemetry();
    p.setPageTime(1000);
    p.runtime.activityTick();
    expect(p.runtime.activeTime()).toBe(1000);
    await p.runtime.setTelemetryEnabled(false);
    await p.settle();
    expect(stored.get(ENABLED_KEY)).toBe('false');
    expect(p.runtime.activeTime()).toBe(0);
    expect(p.names()).toEqual(['app.active']);
  });

  it('follows a change another page makes', async () => {
    const p = page();
    p.runtime.startTelemetry();
    const listener = vi.fn();
    p.runtime.subscribeTelemetryEnabled(listener);
    const change = (key: string, newValue: string) => p.window.dispatchEvent(Object.assign(new Event('storage'), { key, newValue }));
    change('other', 'true');
    expect(listener).not.toHaveBeenCalled();
    change(ENABLED_KEY, 'true');
    expect(p.runtime.isTelemetryEnabled()).toBe(true);
    expect(listener).toHaveBeenCalledTimes(1);
    await p.settle();
    expect(p.names()).toEqual(['app.active']);
  });

  it('before start-up answers from storage, with the setting default', () => {
    expect(page({ desktop: true }).runtime.isTelemetryEnabled()).toBe(true);
    stored.set(ENABLED_KEY, 'true');
    expect(page().runtime.isTelemetryEnabled()).toBe(true);
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied');
      },
    });
    expect(page({ desktop: true }).runtime.isTelemetryEnabled()).toBe(true);
  });
});

describe('activity', () => {
  it('counts at most a second of active use per tick and samples a lag', async () => {
    const p = page({ desktop: true, random: 0.05 });
    p.runtime.startTelemetry();
    p.setPageTime(1500);
    p.runtime.activityTick();
    expect(p.runtime.activeTime()).toBe(1000);
    await p.settle();
    expect([...p.store.events.values()].at(-1)?.attributes).toEqual({ metric: 'event_loop_lag', duration_ms: 500, sample_rate: 0.1 });

    // Input keeps the page active; a tick long after the last adds one second and no lag.
    p.setPageTime(71_000);
    p.document.dispatchEvent(new Event('keydown'));
    const count = p.store.events.size;
    p.setPageTime(71_500);
    p.runtime.activityTick();
    expect(p.runtime.activeTime()).toBe(2000);
    await p.settle();
    expect(p.store.events.size).toBe(count);
  });

  it('adds nothing while hidden or after a minute without input', () => {
    const p = page();
    p.runtime.startTelemetry();
    p.document.visibilityState = 'hidden';
    p.setPageTime(1000);
    p.runtime.activityTick();
    expect(p.runtime.activeTime()).toBe(0);
    p.document.visibilityState = 'visible';
    p.setPageTime(61_000);
    p.runtime.activityTick();
    expect(p.runtime.activeTime()).toBe(0);
  });

  it('reports active time each cycle, and summarizes and uploads even without it', async () => {
    const p = page({ desktop: true });
    p.runtime.startTelemetry();
    p.runtime.client()?.feature('search');
    p.setPageTime(1000);
    p.runtime.activityTick();
    p.runtime.uploadCycle();
    await p.settle();
    const sent = () => p.service.batches.flat().map((event) => [event.name, event.attributes]);
    expect(sent()).toEqual(
      expect.arrayContaining([
        ['usage.summary', { active_ms: 1000, count: 1 }],
        ['feature.summary', { feature: 'search', count: 1 }],
      ]),
    );
    expect(p.runtime.activeTime()).toBe(0);

    const before = p.service.batches.length;
    p.runtime.client()?.feature('copy');
    p.document.visibilityState = 'hidden';
    p.document.dispatchEvent(new Event('visibilitychange'));
    await p.settle();
    const last = p.service.batches.slice(before).flat().map((event) => event.name);
    expect(last).toEqual(['feature.summary']);
  });
});

describe('environment of app.start', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.6478.126 Safari/537.36', false, 'linux', '0', 'chrome', '126.0.6478.126'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0', false, 'windows', '10.0', 'firefox', '128.0'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_1_2 like Mac OS X) AppleWebKit/605.1.15 Version/17.1 Mobile/15E148 Safari/604.1', false, 'ios', '17.1.2', 'safari', '17.1'],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126.0.0.0 Mobile Safari/537.36 EdgA/126.0', false, 'android', '14', 'chrome', '126.0.0.0'],
    ['Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 Chrome/126.0.0.0 Safari/537.36 Edg/126.0.2592.87', false, 'windows', '10.0', 'edge', '126.0.0.0'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', true, 'linux', '0', 'webview', '0'],
    ['curl/8.0', false, 'unknown', '0', 'other', '0'],
  ])('%s', (userAgent, desktop, os, osVersion, runtime, runtimeVersion) => {
    expect(environmentAttributes(userAgent, desktop, 'zh-CN')).toEqual({
      os,
      os_version: osVersion,
      runtime,
      runtime_version: runtimeVersion,
      language: 'zh-CN',
      count: 1,
    });
    expect(environmentAttributes(userAgent, desktop, 'fr').language).toBe('en');
  });
});
