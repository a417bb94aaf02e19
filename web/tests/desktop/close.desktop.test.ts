// Closing the window as a user does, through a window manager: the page
// finishes what it does when it is hidden for good (the draft, the telemetry
// queue) before the process ends, and a close is never lost. Only the user
// refuses one, asked about unsaved cloud work (cloud.desktop.test.ts).
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import {
  closeWindow,
  findMainWindow,
  findWindow,
  helpersGone,
  helpersOf,
  launchEditor,
  localStorageOf,
  pause,
  startEditor,
  startWindowManager,
  TEST_VARIANT,
  waitFor,
  xdotool,
  type Editor,
} from './harness';

let stopWindowManager: (() => Promise<void>) | undefined;
beforeAll(async () => {
  stopWindowManager = await startWindowManager();
});
afterAll(() => stopWindowManager?.());

let editor: Editor | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

const draftOf = (home: string) => {
  const draft = localStorageOf(home).get('kelvaris.workspace.v1');
  return draft ? (JSON.parse(JSON.parse(draft).contents) as { nodes: { id: string }[] }) : undefined;
};

const queuedNames = (home: string) => {
  const folder = join(home, '.local/share/com.kelvaris.editor/telemetry/desktop/events');
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .filter((name) => name.endsWith('.json'))
    .map((name) => (JSON.parse(readFileSync(join(folder, name), 'utf8')) as { name: string }).name);
};

it.each([1, 2, 3])('keeps an edit made 100 ms before the window is closed in the draft, and queues the leaving upload cycle (%i)', async () => {
  editor = await launchEditor();
  const { home } = editor;
  const window = await findMainWindow();
  const driver = automationDriver(editor.automation);
  expect(await driver.send(plan({ op: 'project.new', name: 'Closing' }))).toMatchObject({ ok: true });
  // Some activity on the canvas, counted by the telemetry's activity timer.
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  await pause(1500);
  const before = queuedNames(home).filter((name) => name === 'usage.summary').length;
  expect(await driver.send(plan({ op: 'node.create', id: 'last', title: 'Last', at: { x: 100, y: 100 } }))).toMatchObject({ ok: true });
  await pause(100);
  const helpers = helpersOf(editor.process.pid!);
  await closeWindow(window);
  expect(await editor.exited).toBe(0);
  // Local storage reaches the disk as the web view's network process ends, just after the editor.
  await helpersGone(helpers);
  expect(existsSync(join(editor.automation, 'ready.json'))).toBe(false);
  expect(draftOf(home)?.nodes.map((node) => node.id)).toContain('last');
  expect(queuedNames(home).filter((name) => name === 'usage.summary').length).toBeGreaterThan(before);
});

it('closes while the popup of a drop-down in the page is open', async () => {
  editor = await launchEditor();
  const window = await findMainWindow();
  await waitFor(() => localStorageOf(editor!.home).get('kelvaris.wire-arrow'), 'the front end to start');
  // The language drop-down in the header's right end.
  await xdotool('mousemove', '--window', window, '1282', '30', 'click', '1');
  await pause(500);
  await closeWindow(window);
  expect(await Promise.race([editor.exited, pause(10_000).then(() => 'still running')])).toBe(0);
});

it('closes with a file dialog open over the window, the dialog going with it', async () => {
  editor = await launchEditor();
  const window = await findMainWindow();
  await waitFor(() => localStorageOf(editor!.home).get('kelvaris.wire-arrow'), 'the front end to start');
  await xdotool('windowactivate', '--sync', window);
  // Open asks local or cloud first, the local answer focused.
  await xdotool('key', 'ctrl+o');
  await pause(500);
  await xdotool('key', 'Return');
  await findWindow('^Open project$');
  await closeWindow(window);
  expect(await Promise.race([editor.exited, pause(10_000).then(() => 'still running')])).toBe(0);
});

it('closes a page that never finishes leaving once the host has waited its limit', async () => {
  editor = startEditor([], { KELVARIS_TEST_PAGE: 'test/hang.html' }, TEST_VARIANT);
  await editor.ready();
  const window = await findMainWindow();
  await closeWindow(window);
  expect(await Promise.race([editor.exited, pause(10_000).then(() => 'still running')])).toBe(0);
  expect(existsSync(join(editor.automation, 'ready.json'))).toBe(false);
});

it('stores every telemetry event the page has pending when its window closes', async () => {
  // Seventeen features and three kinds of file operation used: their summaries are stored one by one on leaving.
  editor = startEditor([], { KELVARIS_TEST_PAGE: 'test/leave.html' }, TEST_VARIANT);
  await editor.ready();
  const window = await findMainWindow();
  await closeWindow(window);
  expect(await editor.exited).toBe(0);
  const names = queuedNames(editor.home);
  expect(names.filter((name) => name === 'feature.summary')).toHaveLength(17);
  expect(names.filter((name) => name === 'operation')).toHaveLength(3);
});
