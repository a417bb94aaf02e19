// Closing the window while a host file dialog is open over it, and the box
// that dialog opens before it replaces a file: whether the window manager
// closes the window or a tool destroys it, the dialogs go with it and the
// process ends, answering nothing.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import {
  closeWindow,
  findMainWindow,
  findWindow,
  launchEditor,
  pause,
  startWindowManager,
  waitFor,
  xdotool,
  type Editor,
} from './harness';

let editor: Editor | undefined;
let folder: string | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
  if (folder) rmSync(folder, { recursive: true, force: true });
  folder = undefined;
});

const EXISTING = 'kept as it was';

/**
 * The visible windows of the editor's process; where its windows carry no
 * process id (some GTK builds set none under Xvfb), every visible window on
 * the display, which only the editor opens during these tests.
 */
function windowsOf(pid: number): string[] {
  const search = (...by: string[]) => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', ...by], { encoding: 'utf8', stdio: 'pipe' }).split('\n').filter(Boolean);
    } catch {
      // No window matched.
      return [];
    }
  };
  const own = search('--pid', String(pid));
  return own.length > 0 ? own : search('--name', '.*');
}

/** Opens Save as and answers it with an existing file, so the replace box shows over it. */
async function openReplaceBox(window: string): Promise<void> {
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-close-'));
  const path = join(folder, 'existing.kelvaris');
  writeFileSync(path, EXISTING);
  expect(await automationDriver(editor!.automation).send(plan({ op: 'project.new', name: 'Closing' }))).toMatchObject({ ok: true });
  await xdotool('windowfocus', '--sync', window);
  await xdotool('key', '--window', window, 'ctrl+shift+s');
  // Save as asks local or cloud first, the local answer focused.
  await pause(300);
  await xdotool('key', '--window', window, 'Return');
  const dialog = await findWindow('^Save as local project$');
  await xdotool('windowfocus', '--sync', dialog);
  await pause(500);
  const before = windowsOf(editor!.process.pid!).length;
  await xdotool('key', '--window', dialog, 'ctrl+a');
  await xdotool('type', '--window', dialog, '--delay', '20', path);
  await pause(300);
  await xdotool('key', '--window', dialog, 'Return');
  await waitFor(() => (windowsOf(editor!.process.pid!).length > before ? true : undefined), 'the replace box', 20_000);
}

async function openChooser(window: string): Promise<void> {
  await xdotool('windowfocus', '--sync', window);
  // Open asks local or cloud first, the local answer focused.
  await xdotool('key', '--window', window, 'ctrl+o');
  await pause(500);
  await xdotool('key', '--window', window, 'Return');
  await findWindow('^Open project$');
}

const exitOf = (running: Editor) => Promise.race([running.exited, pause(10_000).then(() => 'still running')]);

const dialogs = [
  ['the Open chooser', openChooser],
  ['the Save as chooser with its replace box', openReplaceBox],
] as const;

describe('closed through the window manager', () => {
  let stopWindowManager: (() => Promise<void>) | undefined;
  beforeAll(async () => {
    stopWindowManager = await startWindowManager();
  });
  afterAll(async () => {
    await stopWindowManager?.();
  });

  it.each(dialogs)('ends the process with %s open', async (_, open) => {
    editor = await launchEditor();
    const window = await findMainWindow();
    await open(window);
    await closeWindow(window);
    expect(await exitOf(editor)).toBe(0);
    if (folder) expect(readFileSync(join(folder, 'existing.kelvaris'), 'utf8')).toBe(EXISTING);
  });
});

describe('destroyed from outside, with no window manager', () => {
  it.each(dialogs)('ends the process with %s open', async (_, open) => {
    editor = await launchEditor();
    const window = await findMainWindow();
    await open(window);
    await xdotool('windowclose', window);
    expect(await exitOf(editor)).toBe(0);
    if (folder) expect(readFileSync(join(folder, 'existing.kelvaris'), 'utf8')).toBe(EXISTING);
  });
});
