import { afterEach, describe, expect, it, vi } from 'vitest';
import { installTelemetryClient, telemetryRecorder, type RecorderClient } from './recorder';

function client(overrides: Partial<RecorderClient> = {}): RecorderClient {
  return { record: vi.fn(), feature: vi.fn(), error: vi.fn(), operation: vi.fn(), ...overrides };
}

afterEach(() => installTelemetryClient(undefined));

describe('telemetryRecorder', () => {
  it('drops calls while no client is installed', () => {
    expect(() => {
      telemetryRecorder.record('app.start');
      telemetryRecorder.feature('canvas.pack');
      telemetryRecorder.error('files', 'READ');
      telemetryRecorder.operation('local.save', 'success', 1);
    }).not.toThrow();
  });

  it('forwards to the installed client, passing no mode when none is given', () => {
    const c = client();
    installTelemetryClient(c);
    telemetryRecorder.record('app.start');
    telemetryRecorder.operation('local.save', 'success', 12);
    telemetryRecorder.operation('cloud.save', 'failure', 5, 'cloud');
    expect(c.record).toHaveBeenCalledWith('app.start', {});
    expect(c.operation).toHaveBeenNthCalledWith(1, 'local.save', 'success', 12);
    expect((c.operation as ReturnType<typeof vi.fn>).mock.calls[0]).toHaveLength(3);
    expect(c.operation).toHaveBeenNthCalledWith(2, 'cloud.save', 'failure', 5, 'cloud');
  });

  it('swallows throws and rejected promises of the client', async () => {
    const rejection = vi.fn();
    process.on('unhandledRejection', rejection);
    installTelemetryClient(
      client({
        record: () => {
          throw new Error('broken');
        },
        error: () => Promise.reject(new Error('offline')),
      }),
    );
    expect(() => telemetryRecorder.record('x')).not.toThrow();
    expect(telemetryRecorder.error('m', 'C')).toBeUndefined();
    await new Promise((resolve) => setTimeout(resolve, 10));
    process.off('unhandledRejection', rejection);
    expect(rejection).not.toHaveBeenCalled();
  });
});
