// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { project } from '../model/fixtures.testing';
import { installTelemetryClient } from '../telemetry/recorder';
import { domError, fakeFileHandle, installPicker, removePickers, watchDownloads } from './projectFiles.testing';
import {
  openLocalProject,
  openRecentLocalProject,
  saveLocalProject,
  saveLocalProjectAs,
  timedFileOperation,
} from './projectFilesTimed';

const host = vi.hoisted(() => ({ desktop: false, invoke: vi.fn() }));
vi.mock('../host', () => ({
  get isDesktop() {
    return host.desktop;
  },
  invokeCommand: (...args: unknown[]) => host.invoke(...args),
}));

let events: unknown[][];
let downloads: ReturnType<typeof watchDownloads>;

beforeEach(() => {
  host.desktop = false;
  host.invoke.mockReset();
  events = [];
  installTelemetryClient({
    record: () => undefined,
    feature: () => undefined,
    error: (module, code) => events.push(['error', module, code]),
    operation: (...args) => events.push(['operation', ...args]),
  });
  downloads = watchDownloads();
});

afterEach(() => {
  installTelemetryClient(undefined);
  removePickers();
  downloads.restore();
  vi.restoreAllMocks();
});

/** The recorded operations without their durations. */
function operations(): unknown[][] {
  return events.map((event) => (event[0] === 'operation' ? event.slice(0, 3) : event));
}

describe('timedFileOperation', () => {
  it('records the elapsed time and the outcome of the result', async () => {
    vi.spyOn(performance, 'now').mockReturnValueOnce(100).mockReturnValueOnce(350);
    await expect(timedFileOperation('local.open', async () => 7, (n) => `got ${n}`)).resolves.toBe(7);
    expect(events).toEqual([['operation', 'local.open', 'got 7', 250]]);
  });

  it('records the error before the failed operation and rethrows the same value', async () => {
    await expect(timedFileOperation('local.save', () => Promise.reject('host text'))).rejects.toBe('host text');
    expect(operations()).toEqual([
      ['error', 'project', 'LOCAL_FILE_ERROR'],
      ['operation', 'local.save', 'failure'],
    ]);
  });

  it('returns the result even when telemetry fails', async () => {
    installTelemetryClient({
      record: () => undefined,
      feature: () => undefined,
      error: () => undefined,
      operation: () => {
        throw new Error('queue broken');
      },
    });
    await expect(timedFileOperation('local.open', async () => 'ok')).resolves.toBe('ok');
  });
});

describe('the wrappers', () => {
  it.each([
    ['no open picker', undefined, 'file-input', 'success'],
    ['a cancelled picker', async () => Promise.reject(domError('AbortError')), null, 'cancelled'],
  ])('openLocalProject with %s', async (_label, impl, answer, outcome) => {
    if (impl) installPicker('showOpenFilePicker', impl);
    await expect(openLocalProject()).resolves.toBe(answer);
    expect(operations()).toEqual([['operation', 'local.open', outcome]]);
  });

  it('opens a recent desktop project by its path', async () => {
    host.desktop = true;
    host.invoke.mockResolvedValueOnce({ path: '/real/a.kelvaris', contents: '{}' });
    await expect(openRecentLocalProject('/link/a.kelvaris')).resolves.toEqual({
      contents: '{}',
      target: { kind: 'desktop', path: '/real/a.kelvaris' },
    });
    expect(host.invoke).toHaveBeenCalledWith('open_recent_project', { path: '/link/a.kelvaris' });
    expect(operations()).toEqual([['operation', 'local.open', 'success']]);
  });

  it('reports a failed save with the host text unchanged', async () => {
    host.desktop = true;
    host.invoke.mockRejectedValueOnce('原项目路径不是可写文件。');
    await expect(saveLocalProject({ kind: 'desktop', path: '/p.kelvaris' }, project())).rejects.toBe(
      '原项目路径不是可写文件。',
    );
    expect(operations()).toEqual([
      ['error', 'project', 'LOCAL_FILE_ERROR'],
      ['operation', 'local.save', 'failure'],
    ]);
  });

  it('counts a save to a read-only target as a failure', async () => {
    await expect(saveLocalProject({ kind: 'read-only', name: 'a.kelvaris' }, project())).rejects.toThrow();
    expect(operations()).toEqual([
      ['error', 'project', 'LOCAL_FILE_ERROR'],
      ['operation', 'local.save', 'failure'],
    ]);
  });

  it.each([
    ['a cancelled picker', async () => Promise.reject(domError('AbortError')), 'cancelled', null],
    ['a refused picker', async () => Promise.reject(domError('SecurityError')), 'download_started', 'read-only'],
    ['a granted handle', async () => fakeFileHandle().handle, 'success', 'browser'],
  ])('saveLocalProjectAs with %s records %s', async (_label, impl, outcome, kind) => {
    installPicker('showSaveFilePicker', impl);
    const target = await saveLocalProjectAs(project());
    expect(target?.kind ?? null).toBe(kind);
    expect(operations()).toEqual([['operation', 'local.save_as', outcome]]);
  });
});
