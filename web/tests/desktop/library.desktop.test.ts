// The library on the desktop: a preset saved from the library panel lands in
// the folder KELVARIS_LIBRARY_HOME names, as the node file the editor writes.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import type { Template } from '../../src/model/records';
import { serializeNodeDefinition } from '../../src/model/write';
import { findMainWindow, localStorageOf, launchEditor, pause, waitFor, windowImage, xdotool, type Editor } from './harness';

let editor: Editor | undefined;
let libraryHome: string | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
  if (libraryHome) rmSync(libraryHome, { recursive: true, force: true });
  libraryHome = undefined;
});

// Window points of the library panel in the 1440 x 900 window: its "New node"
// tool, and the first preset at the top level once the form has closed.
const NEW_NODE_BUTTON = ['62', '131'];
const FIRST_ITEM = ['110', '172'];

// Clicks and waits until the window shows something else: on a busy machine
// the answer to a click can come well after any fixed pause.
async function clickAndWait(window: string, [x, y]: string[], button: string, what: string): Promise<void> {
  const before = windowImage(window);
  await xdotool('mousemove', '--window', window, x, y, 'click', button);
  await waitFor(() => (windowImage(window).equals(before) ? undefined : true), what);
}

it('saves a preset from the library panel into KELVARIS_LIBRARY_HOME', async () => {
  libraryHome = mkdtempSync(join(tmpdir(), 'kelvaris-library-'));
  editor = await launchEditor([], { KELVARIS_LIBRARY_HOME: libraryHome });
  const { home } = editor;
  const window = await findMainWindow();
  await waitFor(() => localStorageOf(home).get('kelvaris.wire-arrow'), 'the front end to start');
  // The first library command made the root there, and nothing in the home folder.
  const root = join(libraryHome, 'node-library');
  await waitFor(() => (statSync(root, { throwIfNoEntry: false })?.isDirectory() ? true : undefined), 'the library root');

  // File menu > New opens a project, and with it the library panel.
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  await xdotool('key', '--window', window, 'Tab');
  await xdotool('key', '--window', window, 'Down');
  await pause(300);
  await xdotool('key', '--window', window, 'Return');
  await waitFor(() => localStorageOf(home).get('kelvaris.workspace.v1'), 'the new project');
  await pause(500);

  // New node: the form takes the name.
  await clickAndWait(window, NEW_NODE_BUTTON, '1', 'the new node form');
  await pause(300);
  await xdotool('type', '--window', window, '--delay', '20', 'Desk preset');
  const typed = windowImage(window);
  await xdotool('key', '--window', window, 'Return');
  await waitFor(() => (windowImage(window).equals(typed) ? undefined : true), 'the new preset');
  await pause(500);

  // Its menu's first item is Save. Return goes to the menu only once it is
  // drawn, which a busy machine can delay well past a fixed pause.
  await clickAndWait(window, FIRST_ITEM, '3', 'the preset menu');
  await pause(300);
  await xdotool('key', '--window', window, 'Return');

  const name = await waitFor(() => readdirSync(root).find((entry) => entry.endsWith('.json')), 'the saved node file', 90_000);
  const id = name.slice(0, -'.json'.length);
  expect(id).toMatch(/^template-[0-9a-f]{32}$/);
  const path = join(root, name);
  const saved: Template = { ...DEFAULT_CUSTOM_NODE, title: 'Desk preset', id };
  expect(readFileSync(path, 'utf8')).toBe(serializeNodeDefinition(saved));
  expect(statSync(path).mode & 0o777).toBe(0o600);
  expect(readdirSync(root).filter((entry) => !entry.startsWith('.'))).toEqual([name]);
  expect(statSync(join(home, '.kelvaris'), { throwIfNoEntry: false })).toBeUndefined();
});
