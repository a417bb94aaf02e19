import { mkdirSync, mkdtempSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { launchEditor, startEditor, TEST_VARIANT, waitFor, type Editor } from './harness';

let service: CloudService;
beforeAll(async () => {
  service = await startCloudService();
});
afterAll(() => service.close());

let editor: Editor | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

interface QueuedEvent {
  event_id: string;
  source: string;
  name: string;
  occurred_at: number;
}

function queueOf(home: string): { folder: string; events: () => QueuedEvent[] } {
  const folder = join(home, '.local/share/com.kelvaris.editor/telemetry/desktop/events');
  return {
    folder,
    events() {
      let names: string[] = [];
      try {
        names = readdirSync(folder);
      } catch {
        return [];
      }
      // The host may remove an uploaded file between the listing and the read.
      return names
        .filter((name) => name.endsWith('.json'))
        .flatMap((name) => {
          let text: string;
          try {
            text = readFileSync(join(folder, name), 'utf8');
          } catch (error) {
            if ((error as NodeJS.ErrnoException).code === 'ENOENT') return [];
            throw error;
          }
          return [JSON.parse(text) as QueuedEvent];
        })
        .sort((a, b) => a.occurred_at - b.occurred_at);
    },
  };
}

function mkdtempHome(): string {
  return mkdtempSync(join(tmpdir(), 'kelvaris-home-'));
}

it('queues its start-up events as owner-only files in the local data directory', async () => {
  editor = await launchEditor();
  const queue = queueOf(editor.home);
  const events = await waitFor(() => {
    const found = queue.events();
    const names = found.map((event) => event.name);
    return ['app.start', 'app.active', 'performance'].every((name) => names.includes(name)) ? found : undefined;
  }, 'the start-up events on disk');
  for (const event of events) {
    expect(event.source).toBe('desktop');
    expect(statSync(join(queue.folder, `${event.event_id}.json`)).mode & 0o777).toBe(0o600);
  }
  for (const folder of [queue.folder, join(queue.folder, '..'), join(queue.folder, '../..')]) {
    expect(statSync(folder).mode & 0o777).toBe(0o700);
  }
});

it('uploads its queue to the telemetry service through the host once the queue holds 50 events', { timeout: 300_000 }, async () => {
  // An earlier run left 49 events; the first event of this run makes 50.
  const home = mkdtempHome();
  const queue = queueOf(home);
  mkdirSync(queue.folder, { recursive: true, mode: 0o700 });
  const earlier: string[] = [];
  for (let i = 0; i < 49; i += 1) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    earlier.push(id);
    const event = {
      app_version: '0.1.0',
      attributes: { count: 1 },
      event_id: id,
      installation_id: '11111111-1111-4111-8111-111111111111',
      name: 'app.active',
      occurred_at: Date.now() - 60_000 + i,
      schema_version: 1,
      session_id: '22222222-2222-4222-8222-222222222222',
      source: 'desktop',
    };
    writeFileSync(join(queue.folder, `${id}.json`), JSON.stringify(event), { mode: 0o600 });
  }
  editor = startEditor([], { KELVARIS_TEST_SERVICE_PORT: String(service.port), KELVARIS_TEST_CA: service.caFile }, TEST_VARIANT, home);
  // A first attempt that fails is tried again by the next upload cycle, a minute on.
  const received = await waitFor(() => (service.events().length >= 50 ? service.events() : undefined), 'the upload', 90_000);
  const ids = received.map((event) => event.event_id);
  expect(ids.slice(0, 49)).toEqual(earlier);
  // The 50th is this run's first event: its start or its first sign of life, recorded in the same moment.
  expect(received[49]).toMatchObject({ source: 'desktop', name: expect.stringMatching(/^app\.(start|active)$/) });
  expect(received[49].installation_id).not.toBe('11111111-1111-4111-8111-111111111111');
  const upload = service.requests().find((request) => request.path === '/api/events');
  expect(upload?.method).toBe('POST');
  // What was accepted is gone from disk; what this run recorded since stays queued.
  await waitFor(() => (queue.events().every((event) => !ids.includes(event.event_id)) ? true : undefined), 'the accepted files removed');
  expect(queue.events().map((event) => event.name)).toContain('performance');
});
