// Recording 1,000 telemetry events into a queue that already holds 10,000,
// against recording them into an empty queue, in both stores:
// - desktop: the real client and desktop store calling the host's queue
//   commands through the real command frame and handlers (host_command_pipe),
//   one file per event on disk;
// - browser: the real client and browser store over Chromium's IndexedDB.
// Each record is awaited before the next, as events arrive one at a time in
// use. For context, the last row lists the whole queue on every record (what
// a client that keeps no account of its queue would do), over fewer records.
// The service is out of reach throughout, as for a user whose queue has grown
// this long. Nothing is asserted.
import { spawn, execFileSync, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterAll, it } from 'vitest';
import { TelemetryClient } from '../web/src/telemetry/client';
import { createDesktopTelemetryStore, type HostInvoke } from '../web/src/telemetry/stores';
import { memoryStore, queuedEvent, timeRecords } from '../web/src/telemetry/telemetry.testing';
import { launch, serve } from '../web/tests/browser/harness';
import type { TelemetryPageApi } from '../web/tests/browser/pages/telemetryPage';
import { ratio } from './generators';

const ROOT = resolve(import.meta.dirname, '..');
const WEB = join(ROOT, 'web');
const PIPE = join(ROOT, 'build/host/host_command_pipe');
const QUEUED = 10_000;
const RECORDS = 1000;
const RELIST_RECORDS = 20;

const cleanups: (() => unknown)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

const perRecord = (ms: number, records: number) => +(ms / records).toFixed(3);

interface Row {
  queue: string;
  records: number;
  total: number;
}

function table(rows: Row[]): void {
  const base = rows[0].total / rows[0].records;
  console.table(
    rows.map((row) => ({
      queue: row.queue,
      records: row.records,
      'ms total': +row.total.toFixed(1),
      'ms per record': perRecord(row.total, row.records),
      'per record / empty queue': ratio(row.total / row.records, base),
    })),
  );
}

/** Host commands answered by the real command path in a child process. */
function hostPipe(dataHome: string): { invoke: HostInvoke; process: ChildProcessWithoutNullStreams } {
  const child = spawn(PIPE, { env: { ...process.env, XDG_DATA_HOME: dataHome } });
  const waiting: ((line: string) => void)[] = [];
  createInterface({ input: child.stdout }).on('line', (line) => waiting.shift()?.(line));
  const invoke: HostInvoke = (name, args = {}) =>
    new Promise((done, fail) => {
      waiting.push((line) => {
        const tab = line.indexOf('\t');
        const value = JSON.parse(line.slice(tab + 1));
        if (line.startsWith('ok\t')) done(value);
        else fail(value);
      });
      child.stdin.write(`${name}\t${JSON.stringify(args)}\n`);
    });
  return { invoke, process: child };
}

const offline = () => Promise.reject(new Error('SERVER_UNREACHABLE'));

function sortedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedKeys);
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.keys(value).sort().map((key) => [key, sortedKeys((value as Record<string, unknown>)[key])]));
  }
  return value;
}

it('desktop store: recording into a queue of 10,000 events against an empty queue', async () => {
  if (!existsSync(PIPE)) {
    execFileSync('cmake', ['--build', 'build', '--target', 'host_command_pipe', '-j8'], { cwd: ROOT, stdio: 'ignore' });
  }
  const measure = async (queued: number, records: number, relist: boolean): Promise<Row> => {
    const home = mkdtempSync(join(tmpdir(), 'kelvaris-telemetry-bench-'));
    try {
      // The queue as earlier runs left it: one owner-only file per event, as the host writes them.
      const folder = join(home, 'com.kelvaris.editor/telemetry/desktop/events');
      mkdirSync(folder, { recursive: true, mode: 0o700 });
      for (let i = 0; i < queued; i += 1) {
        const event = queuedEvent('feature.summary', Date.now() - queued + i, 0, 'desktop');
        writeFileSync(join(folder, `${event.event_id}.json`), JSON.stringify(sortedKeys(event)), { mode: 0o600 });
      }
      const host = hostPipe(home);
      try {
        const store = createDesktopTelemetryStore(memoryStore(), host.invoke);
        const client = new TelemetryClient('desktop', '11111111-1111-4111-8111-111111111111', store, true, { send: offline });
        const total = await timeRecords(client, records, relist);
        return { queue: relist ? `${queued}, listed on every record` : String(queued), records, total };
      } finally {
        host.process.stdin.end();
        host.process.kill();
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  };
  const rows = [await measure(0, RECORDS, false), await measure(QUEUED, RECORDS, false), await measure(QUEUED, RELIST_RECORDS, true)];
  console.log('desktop store (host commands, one file per event, each write synced)');
  table(rows);
});

it('browser store: recording into a queue of 10,000 events against an empty queue', async () => {
  const out = mkdtempSync(join(tmpdir(), 'kelvaris-telemetry-pages-'));
  cleanups.push(() => rmSync(out, { recursive: true, force: true }));
  execFileSync('npx', ['vite', 'build', '--config', 'tests/browser/pages/vite.config.ts', '--outDir', out, '--logLevel', 'warn'], {
    cwd: WEB,
    stdio: 'inherit',
  });
  const site = await serve(out);
  cleanups.push(() => site.close());
  const browser = await launch();
  cleanups.push(() => browser.close());
  const page = await (await browser.newContext()).newPage();
  await page.goto(`${site.url}telemetry.html`);
  await page.waitForFunction(() => (window as unknown as { __telemetry?: TelemetryPageApi }).__telemetry !== undefined);

  const measure = async (queued: number, records: number, relist: boolean): Promise<Row> => {
    await page.evaluate((count) => (window as unknown as { __telemetry: TelemetryPageApi }).__telemetry.fill(count), queued);
    const total = await page.evaluate(
      ([count, again]) => (window as unknown as { __telemetry: TelemetryPageApi }).__telemetry.record(count, again),
      [records, relist] as const,
    );
    return { queue: relist ? `${queued}, listed on every record` : String(queued), records, total };
  };
  const rows = [await measure(0, RECORDS, false), await measure(QUEUED, RECORDS, false), await measure(QUEUED, RELIST_RECORDS, true)];
  console.log('browser store (Chromium IndexedDB)');
  table(rows);
});
