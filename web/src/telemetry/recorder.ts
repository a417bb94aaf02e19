// The program-wide recording facade: forwards to the installed telemetry client
// and never throws, so recording can never disturb the work being recorded.

export interface RecorderClient {
  record(name: string, attributes: Record<string, unknown>): unknown;
  feature(name: string): unknown;
  error(module: string, code: string): unknown;
  operation(name: string, outcome: string, durationMs: number, mode?: string): unknown;
}

let client: RecorderClient | undefined;

export function runQuietly(fn: () => unknown): void {
  try {
    const result = fn();
    if (result && typeof (result as Promise<unknown>).then === 'function') {
      (result as Promise<unknown>).then(undefined, () => undefined);
    }
  } catch {
    // Recording failures are never the caller's problem.
  }
}

export function installTelemetryClient(next: RecorderClient | undefined): void {
  client = next;
}

export const telemetryRecorder = {
  record(name: string, attributes: Record<string, unknown> = {}): void {
    runQuietly(() => client?.record(name, attributes));
  },
  feature(name: string): void {
    runQuietly(() => client?.feature(name));
  },
  error(module: string, code: string): void {
    runQuietly(() => client?.error(module, code));
  },
  operation(name: string, outcome: string, durationMs: number, mode?: string): void {
    runQuietly(() => (mode === undefined ? client?.operation(name, outcome, durationMs) : client?.operation(name, outcome, durationMs, mode)));
  },
};
