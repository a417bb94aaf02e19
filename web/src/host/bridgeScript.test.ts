// The desktop host's bridge script, run as the host places it in the page:
// what a close of the window asks of the page and waits for.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { runInNewContext } from 'node:vm';
import { describe, expect, it, vi } from 'vitest';
import type { LeaveGuard } from './bridge';

const header = readFileSync(resolve(import.meta.dirname, '../../../host/src/bridge_script.h'), 'utf8');
const SCRIPT = /R"JS\(([\s\S]*)\)JS"/.exec(header)![1];

interface Bridge {
  invoke(name: string, args?: unknown): Promise<unknown>;
  leave(): Promise<void>;
  guardLeave(guard: LeaveGuard | null): void;
  leaveAsks(): boolean;
  leaveConfirmed(): Promise<boolean>;
}

/**
 * A page with the bridge placed in it. Every command is answered null a few
 * milliseconds after it is sent, as the host answers from another thread, but
 * for requests to the web services, which never answer.
 */
function page() {
  const window = new EventTarget() as EventTarget & { __KELVARIS_HOST__?: Bridge };
  const answered: string[] = [];
  const fetch = (url: string) =>
    new Promise((done) => {
      const name = decodeURIComponent(url.slice('ipc://localhost/'.length));
      if (name === 'service_request') return;
      setTimeout(() => {
        answered.push(name);
        done({ ok: true, headers: { get: () => 'application/json' }, text: async () => 'null' });
      }, 5);
    });
  class PageTransitionEvent extends Event {}
  runInNewContext(SCRIPT, { window, fetch, setTimeout, PageTransitionEvent });
  return { window, host: window.__KELVARIS_HOST__!, answered };
}

describe('leaving the page', () => {
  it('waits for every call that the pagehide work starts, one after another, however many', async () => {
    const { window, host, answered } = page();
    // A queue that stores its events one call at a time, as the telemetry client does.
    window.addEventListener('pagehide', () => {
      void (async () => {
        for (let event = 0; event < 40; event++) await host.invoke('telemetry_put', { event });
      })();
    });
    await host.leave();
    expect(answered.filter((name) => name === 'telemetry_put')).toHaveLength(40);
  });

  it('does not wait for requests to the web services', async () => {
    const { host, answered } = page();
    void host.invoke('service_request', {});
    void host.invoke('telemetry_list');
    await host.leave();
    expect(answered).toEqual(['telemetry_list']);
  });
});

describe("the page's leave guard", () => {
  const guard = (asks: () => boolean, confirm: () => Promise<boolean>): LeaveGuard => ({ asks, confirm });
  const fails = () => {
    throw new Error('broken');
  };

  it.each<[string, LeaveGuard | null, boolean, boolean]>([
    ['no guard', null, false, true],
    ['a guard with nothing to ask', guard(() => false, async () => true), false, true],
    ['a guard the user answers Continue', guard(() => true, async () => true), true, true],
    ['a guard the user answers Cancel', guard(() => true, async () => false), true, false],
    ['a guard that throws', guard(fails, async () => fails()), false, true],
  ])('with %s', async (_case, value, asks, leaves) => {
    const { host } = page();
    host.guardLeave(value);
    expect(host.leaveAsks()).toBe(asks);
    await expect(host.leaveConfirmed()).resolves.toBe(leaves);
  });

  it('is replaced by a later guard and removed by null, the host object staying frozen', async () => {
    const { window, host } = page();
    const first = vi.fn(() => true);
    host.guardLeave(guard(first, async () => false));
    host.guardLeave(guard(() => false, async () => true));
    expect(host.leaveAsks()).toBe(false);
    expect(first).not.toHaveBeenCalled();
    host.guardLeave(guard(() => true, async () => false));
    host.guardLeave(null);
    expect(host.leaveAsks()).toBe(false);
    await expect(host.leaveConfirmed()).resolves.toBe(true);
    expect(Object.isFrozen(window.__KELVARIS_HOST__)).toBe(true);
  });
});
