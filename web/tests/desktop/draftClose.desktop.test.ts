// The unsaved draft across a close and a restart of the editor: closing never
// asks, since the draft keeps the work, so nothing at the next start may
// overwrite that draft without asking first.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import {
  closeEditor,
  findMainWindow,
  launchEditor,
  localStorageOf,
  pause,
  startEditor,
  useWindowManager,
  waitFor,
  xdotool,
  type Editor,
} from './harness';

const DRAFT_KEY = 'kelvaris.workspace.v1';

useWindowManager();

let editor: Editor | undefined;
let home: string | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
  if (home) rmSync(home, { recursive: true, force: true });
  home = undefined;
});

/** Closes the editor's window as its close button does and waits until its storage is on disk. */
async function closeAndFlush(closing: Editor): Promise<void> {
  expect(await closeEditor(closing)).toBe(0);
  rmSync(closing.automation, { recursive: true, force: true });
}

/** The file menu (the window's first control) > New, in the page; keys go to the focused window, as the manager runs. */
async function fileNew(window: string): Promise<void> {
  await xdotool('windowactivate', '--sync', window);
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  await xdotool('key', 'Tab');
  await xdotool('key', 'Down');
  await pause(300);
  await xdotool('key', 'Return');
}

const draftOf = (folder: string) => localStorageOf(folder).get(DRAFT_KEY);
const draftProjectOf = (folder: string) => {
  const draft = draftOf(folder);
  return draft ? (JSON.parse(JSON.parse(draft).contents) as { name: string; nodes: unknown[] }) : undefined;
};

it('asks before New replaces the unsaved draft left by the last session; cancel keeps it, continue replaces it', async () => {
  home = mkdtempSync(join(tmpdir(), 'kelvaris-home-'));
  const first = (editor = startEditor([], {}, undefined, home));
  await first.ready();
  const driver = automationDriver(first.automation);
  expect(await driver.send(plan({ op: 'project.new', name: 'Precious' }))).toMatchObject({ ok: true });
  expect(await driver.send(plan({ op: 'node.create', id: 'work', title: 'Work', at: { x: 100, y: 100 } }))).toMatchObject({ ok: true });
  await pause(1000);
  await closeAndFlush(first);
  editor = undefined;
  const stored = draftOf(home);
  expect(JSON.parse(stored ?? '{}')).toMatchObject({ dirty: true });
  expect(draftProjectOf(home)?.name).toBe('Precious');

  // The next start opens no project; the draft is only offered for recovery.
  editor = startEditor([], {}, undefined, home);
  await editor.ready();
  const window = await findMainWindow();
  await fileNew(window);
  // Without the question the new project would be in the draft 300 ms later.
  await pause(1500);
  // Cancel has the focus.
  await xdotool('key', 'Return');
  await pause(1500);
  expect(draftOf(home)).toBe(stored);

  await fileNew(window);
  await pause(1000);
  // From Cancel to Continue.
  await xdotool('key', 'Tab');
  await xdotool('key', 'Return');
  await waitFor(() => (draftProjectOf(home!)?.name === 'Untitled project' ? true : undefined), 'the new project in the draft');
  expect(JSON.parse(draftOf(home) ?? '{}')).toMatchObject({ dirty: false });
  expect(draftProjectOf(home)?.nodes).toEqual([]);
});

it.each([
  ['a node title', '396', '228'],
  ['the canvas tab name', '290', '82'],
])('keeps %s still being typed when the window is closed', async (what, x, y) => {
  editor = await launchEditor();
  const { home: folder } = editor;
  const window = await findMainWindow();
  const driver = automationDriver(editor.automation);
  expect(await driver.send(plan({ op: 'project.new', name: 'Typing' }))).toMatchObject({ ok: true });
  expect(await driver.send(plan({ op: 'node.create', id: 'named', title: 'Before', at: { x: 100, y: 100 } }))).toMatchObject({ ok: true });
  await pause(1000);
  await xdotool('windowactivate', '--sync', window);
  await xdotool('mousemove', '--window', window, x, y, 'click', '--repeat', '2', '--delay', '80', '1');
  await pause(300);
  // The editor selects the old text: typing replaces it. No Enter follows.
  await xdotool('type', '--delay', '20', 'Typed');
  // Keys reach the page through the web process; a busy machine can hold the last for a while.
  await pause(1000);
  await closeAndFlush(editor);
  const project = draftProjectOf(folder) as { title?: string; nodes: { id: string; data: { title: string } }[] } | undefined;
  if (what === 'a node title') expect(project?.nodes.find((node) => node.id === 'named')?.data.title).toBe('Typed');
  else expect(project?.title).toBe('Typed');
});
