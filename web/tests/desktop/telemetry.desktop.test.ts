import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { startEditor, waitFor, type Editor } from './harness';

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
      return names
        .filter((name) => name.endsWith('.json'))
        .map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')) as QueuedEvent)
        .sort((a, b) => a.occurred_at - b.occurred_at);
    },
  };
}

it('queues its start-up events as owner-only files in the local data directory', async () => {
  editor = startEditor();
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
