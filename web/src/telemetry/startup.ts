// Telemetry start-up: the one client of the page, its queue, the optional
// telemetry switch with its stored setting, the installation id, the activity
// timer and the upload cycle. Nothing here ever reaches the user.
import { readStored, writeStored } from '../host/storage';
import { isDesktop, sendServiceRequest } from '../host';
import { TelemetryClient, type TelemetrySender, type TelemetryStore } from './client';
import { installTelemetryClient, runQuietly, telemetryRecorder } from './recorder';
import { createBrowserTelemetryStore, createDesktopTelemetryStore } from './stores';
import { isEventId, randomUuid } from './vocabulary';

export const ENABLED_KEY = 'kelvaris.telemetry.enabled';
export const INSTALLATION_KEY = 'kelvaris.telemetry.installation';
export const ACTIVITY_TICK_MS = 1000;
export const UPLOAD_CYCLE_MS = 60_000;
const IDLE_AFTER_MS = 60_000;
const LAG_SAMPLE_RATE = 0.1;

export interface TelemetryEnvironment {
  desktop: boolean;
  send: TelemetrySender;
  /** The queue: the host's on the desktop (taking over the browser's leftovers), the browser's elsewhere. */
  makeStore(desktop: boolean): TelemetryStore;
  /** Wall clock, milliseconds since the epoch. */
  now(): number;
  /** Page clock, milliseconds since the page's time origin. */
  pageClock(): number;
  random(): number;
  userAgent(): string;
  window: Window;
  document: Document;
  setInterval(run: () => void, ms: number): unknown;
}

export function defaultTelemetryEnvironment(): TelemetryEnvironment {
  return {
    desktop: isDesktop,
    send: sendServiceRequest,
    makeStore(desktop) {
      const browser = createBrowserTelemetryStore();
      return desktop ? createDesktopTelemetryStore(browser) : browser;
    },
    now: Date.now,
    pageClock: () => performance.now(),
    random: Math.random,
    userAgent: () => navigator.userAgent,
    window,
    document,
    setInterval: (run, ms) => setInterval(run, ms),
  };
}

function firstMatch(text: string, rules: readonly (readonly [RegExp, string])[], fallback: string): string {
  return rules.find(([pattern]) => pattern.test(text))?.[1] ?? fallback;
}

const OS_RULES = [
  [/Android/, 'android'],
  [/iPhone|iPad/, 'ios'],
  [/Windows/, 'windows'],
  [/Mac/, 'macos'],
  [/Linux/, 'linux'],
] as const;

const RUNTIME_RULES = [
  [/Edg\//, 'edge'],
  [/Firefox\//, 'firefox'],
  [/Chrome\//, 'chrome'],
  [/Safari\//, 'safari'],
] as const;

/** The environment that "app.start" reports, read from a user-agent text. */
export function environmentAttributes(userAgent: string, desktop: boolean, language: string): Record<string, unknown> {
  return {
    os: firstMatch(userAgent, OS_RULES, 'unknown'),
    os_version: /(Windows NT |Android |Mac OS X |OS )([0-9._]+)/.exec(userAgent)?.[2].replaceAll('_', '.') ?? '0',
    runtime: desktop ? 'webview' : firstMatch(userAgent, RUNTIME_RULES, 'other'),
    runtime_version: /(Edg|Firefox|Chrome|Version)\/([0-9.]+)/.exec(userAgent)?.[2] ?? '0',
    language: language === 'zh-CN' ? 'zh-CN' : 'en',
    count: 1,
  };
}

export interface TelemetryRuntime {
  startTelemetry(): void;
  isTelemetryEnabled(): boolean;
  subscribeTelemetryEnabled(listener: () => void): () => void;
  setTelemetryEnabled(enabled: boolean): Promise<void>;
  recordAppStart(): void;
  recordStartupMetric(): void;
  /** The started client, if any. */
  client(): TelemetryClient | undefined;
  /** Active milliseconds since the last upload cycle. */
  activeTime(): number;
  activityTick(): void;
  uploadCycle(): void;
}

export function createTelemetryRuntime(env: TelemetryEnvironment): TelemetryRuntime {
  let client: TelemetryClient | undefined;
  let active = 0;
  let lastInput = 0;
  let lastTick = env.pageClock();
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((listener) => runQuietly(listener));

  const isTelemetryEnabled = (): boolean => {
    if (client) return client.enabled;
    const stored = readStored(ENABLED_KEY);
    return stored === undefined ? env.desktop : stored === 'true';
  };

  const recordAppStart = () => {
    client?.record('app.start', environmentAttributes(env.userAgent(), env.desktop, env.document.documentElement.lang));
  };

  const activityTick = () => {
    const now = env.pageClock();
    if (env.document.visibilityState === 'visible' && now - lastInput < IDLE_AFTER_MS) {
      active += Math.min(now - lastTick, ACTIVITY_TICK_MS);
      const lag = now - lastTick - ACTIVITY_TICK_MS;
      if (lag > 100 && lag < IDLE_AFTER_MS && env.random() < LAG_SAMPLE_RATE) {
        telemetryRecorder.record('performance', { metric: 'event_loop_lag', duration_ms: lag, sample_rate: LAG_SAMPLE_RATE });
      }
    }
    lastTick = now;
  };

  const uploadCycle = () =>
    runQuietly(() => {
      if (!client) return;
      if (active > 0) {
        client.record('app.active');
        client.record('usage.summary', { active_ms: active, count: 1 });
      }
      active = 0;
      client.summarize();
      void client.flush();
    });

  const listen = () => {
    const { window: page, document } = env;
    const input = () => {
      lastInput = env.pageClock();
    };
    for (const type of ['pointerdown', 'keydown', 'wheel']) document.addEventListener(type, input, { capture: true, passive: true });
    page.addEventListener('error', () => telemetryRecorder.error('app', 'UNHANDLED_ERROR'));
    page.addEventListener('unhandledrejection', () => telemetryRecorder.error('app', 'UNHANDLED_REJECTION'));
    page.addEventListener('storage', (event) => {
      if (event.key !== ENABLED_KEY) return;
      runQuietly(() => client?.setEnabled(event.newValue === 'true'));
      notify();
    });
    page.addEventListener('online', () => runQuietly(() => client?.flush()));
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') uploadCycle();
    });
    page.addEventListener('pagehide', uploadCycle);
  };

  return {
    startTelemetry() {
      if (client) return;
      const enabled = isTelemetryEnabled();
      let installation = randomUuid();
      const stored = readStored(INSTALLATION_KEY);
      if (isEventId(stored)) installation = stored;
      else writeStored(INSTALLATION_KEY, installation);
      const started = new TelemetryClient(env.desktop ? 'desktop' : 'web', installation, env.makeStore(env.desktop), enabled, {
        send: env.send,
        now: env.now,
        random: env.random,
      });
      client = started;
      installTelemetryClient(started);
      // Off: optional events left queued by earlier runs go now.
      runQuietly(() => (enabled ? recordAppStart() : started.setEnabled(false)));
      telemetryRecorder.record('app.active');
      listen();
      env.setInterval(activityTick, ACTIVITY_TICK_MS);
      env.setInterval(uploadCycle, UPLOAD_CYCLE_MS);
    },
    isTelemetryEnabled,
    subscribeTelemetryEnabled(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async setTelemetryEnabled(enabled) {
      writeStored(ENABLED_KEY, enabled ? 'true' : 'false');
      const switching = client?.setEnabled(enabled).catch(() => undefined);
      active = 0;
      if (enabled) runQuietly(recordAppStart);
      notify();
      await switching;
    },
    recordAppStart,
    recordStartupMetric() {
      telemetryRecorder.record('performance', { metric: 'startup', duration_ms: env.pageClock(), sample_rate: 1 });
    },
    client: () => client,
    activeTime: () => active,
    activityTick,
    uploadCycle,
  };
}

let pageRuntime: TelemetryRuntime | undefined;
const runtime = (): TelemetryRuntime => (pageRuntime ??= createTelemetryRuntime(defaultTelemetryEnvironment()));

/** Starts the page's telemetry once; the bootstrap calls it before the first render. */
export const startTelemetry = (): void => runtime().startTelemetry();
export const isTelemetryEnabled = (): boolean => runtime().isTelemetryEnabled();
export const subscribeTelemetryEnabled = (listener: () => void): (() => void) => runtime().subscribeTelemetryEnabled(listener);
export const setTelemetryEnabled = (enabled: boolean): Promise<void> => runtime().setTelemetryEnabled(enabled);
export const recordAppStart = (): void => runtime().recordAppStart();
/** The page's start-up time; the bootstrap calls it two frames after asking for the first render. */
export const recordStartupMetric = (): void => runtime().recordStartupMetric();
