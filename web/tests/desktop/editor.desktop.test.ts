import { afterEach, expect, it } from 'vitest';
import { findMainWindow, launchEditor, localStorageOf, pause, waitFor, xdotool, type Editor } from './harness';

let editor: Editor | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

it('starts with no project open and makes a new project from the file menu', async () => {
  editor = await launchEditor();
  const home = editor.home;
  const window = await findMainWindow();
  expect(await xdotool('getwindowname', window)).toBe('Kelvaris');
  expect(await xdotool('getwindowgeometry', window)).toMatch(/Geometry: 1440x900/);

  // The front end runs (it stores the arrow preference at start) but keeps no
  // draft: the desktop opens no project, not even the sample.
  await waitFor(() => localStorageOf(home).get('kelvaris.wire-arrow'), 'the stored wire-arrow preference');
  await pause(1000);
  expect(localStorageOf(home).has('kelvaris.workspace.v1')).toBe(false);

  // The file menu's trigger is the first control of the window; ArrowDown opens
  // the menu on its first item, "New".
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  await xdotool('key', '--window', window, 'Tab');
  await xdotool('key', '--window', window, 'Down');
  await pause(300);
  await xdotool('key', '--window', window, 'Return');

  const draft = await waitFor(() => localStorageOf(home).get('kelvaris.workspace.v1'), 'the draft of the new project', 90_000);
  const stored = JSON.parse(draft) as { dirty: boolean; contents: string };
  expect(stored.dirty).toBe(false);
  expect(JSON.parse(stored.contents)).toMatchObject({ format: 'kelvaris', version: 1, name: 'Untitled project', nodes: [], edges: [] });
});
