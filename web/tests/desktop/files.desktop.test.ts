// Save as and Open on the desktop: the host's own GTK dialogs, driven by keys,
// and the files they write and read.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { parseProjectText } from '../../src/model/read';
import { createEmptyProject } from '../../src/model/factories';
import { normalizeProject, serializeProject } from '../../src/model/write';
import { setLanguage } from '../../src/i18n';
import { answerDialog, findMainWindow, localStorageOf, pause, launchEditor, waitFor, xdotool, type Editor } from './harness';

let editor: Editor | undefined;
let folder: string | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
  if (folder) rmSync(folder, { recursive: true, force: true });
  folder = undefined;
});

/** File > Open > local project, with `path` typed into the GTK open dialog. */
async function openThroughDialog(window: string, path: string): Promise<void> {
  await xdotool('windowfocus', '--sync', window);
  await xdotool('key', '--window', window, 'ctrl+o');
  await pause(300);
  await xdotool('key', '--window', window, 'Return');
  await answerDialog('Open project', ['ctrl+l'], path);
  // Gone before anything else is asked of the editor, so a later open finds its own dialog.
  const shown = () => xdotool('search', '--onlyvisible', '--name', '^Open project$').then(() => true, () => false);
  while (await shown()) await pause(200);
}

function draftName(home: string): string | undefined {
  const draft = localStorageOf(home).get('kelvaris.workspace.v1');
  return draft ? (JSON.parse(JSON.parse(draft).contents) as { name: string }).name : undefined;
}

it('saves a new project through the GTK save dialog in the writer layout, lists it as recent and opens it again', async () => {
  editor = await launchEditor();
  const { home } = editor;
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-saved-'));
  const path = join(folder, 'typed name.kelvaris');
  const window = await findMainWindow();
  await waitFor(() => localStorageOf(home).get('kelvaris.wire-arrow'), 'the front end to start');

  // File menu (the window's first control) > New.
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  await xdotool('key', '--window', window, 'Tab');
  await xdotool('key', '--window', window, 'Down');
  await pause(300);
  await xdotool('key', '--window', window, 'Return');
  await waitFor(() => localStorageOf(home).get('kelvaris.workspace.v1'), 'the new project');

  await xdotool('key', '--window', window, 'ctrl+shift+s');
  // Save as asks local or cloud first, the local answer focused.
  await pause(300);
  await xdotool('key', '--window', window, 'Return');
  // The name field has the focus with the suggested name; a full path replaces it.
  await answerDialog('Save as local project', ['ctrl+a'], path);

  const text = await waitFor(() => (existsSync(path) ? readFileSync(path, 'utf8') : undefined), 'the saved file');
  setLanguage('en');
  const { viewport } = parseProjectText(text);
  expect(text).toBe(serializeProject(normalizeProject({ ...createEmptyProject(), viewport }), true));

  const recent = await waitFor(() => localStorageOf(home).get('kelvaris.recent-projects.v1'), 'the recent list');
  expect(JSON.parse(recent)).toEqual([{ kind: 'local', target: path, name: 'Untitled project', openedAt: expect.any(Number) }]);

  // Changed outside the editor, then opened through the GTK open dialog.
  writeFileSync(path, serializeProject({ ...parseProjectText(text), name: 'Reopened' }, true));
  await openThroughDialog(window, path);
  await waitFor(() => (draftName(home) === 'Reopened' ? true : undefined), 'the opened project in the draft');
  const relisted = JSON.parse(localStorageOf(home).get('kelvaris.recent-projects.v1') ?? '[]') as { name: string }[];
  expect(relisted.map((entry) => entry.name)).toEqual(['Reopened']);
});

// Nothing writes to the pipe, so a read that waited for a writer would hold
// the file operation, and every open after it, for good.
it('refuses a named pipe chosen in the open dialog at once, and the next open works', async () => {
  editor = await launchEditor();
  const { home } = editor;
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-pipe-'));
  const pipe = join(folder, 'pipe.kelvaris');
  execFileSync('mkfifo', [pipe]);
  const path = join(folder, 'real.kelvaris');
  writeFileSync(path, serializeProject({ ...createEmptyProject(), name: 'Real' }, true));
  const window = await findMainWindow();
  await waitFor(() => localStorageOf(home).get('kelvaris.wire-arrow'), 'the front end to start');

  await openThroughDialog(window, path);
  await waitFor(() => (draftName(home) === 'Real' ? true : undefined), 'the opened project in the draft');

  await openThroughDialog(window, pipe);
  await pause(500);
  expect(draftName(home)).toBe('Real');
  // Only an editor no longer busy with the pipe shows the open dialog again.
  writeFileSync(path, serializeProject({ ...createEmptyProject(), name: 'Again' }, true));
  await openThroughDialog(window, path);
  await waitFor(() => (draftName(home) === 'Again' ? true : undefined), 'the project opened after the pipe');
});
