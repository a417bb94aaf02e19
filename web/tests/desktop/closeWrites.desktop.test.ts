// A save still writing when the window goes: the process finishes it before
// it ends, so the file has the new text and no temporary copy stays beside it.
// The test variant makes writes into the test's folder slow, as a slow disk does.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { serializeProject } from '../../src/model/write';
import { createEmptyProject } from '../../src/model/factories';
import { answerDialog, findMainWindow, launchEditor, pause, TEST_VARIANT, waitFor, xdotool, type Editor } from './harness';

let editor: Editor | undefined;
let folder: string | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
  if (folder) rmSync(folder, { recursive: true, force: true });
  folder = undefined;
});

/** Presses a file shortcut in the window and takes the local answer Open and Save as ask for first. */
async function fileShortcut(window: string, key: string, asksWhere: boolean): Promise<void> {
  await xdotool('windowfocus', '--sync', window);
  await xdotool('key', '--window', window, key);
  if (!asksWhere) return;
  await pause(300);
  await xdotool('key', '--window', window, 'Return');
}

const temporaries = (dir: string) => readdirSync(dir).filter((name) => name.startsWith('.kelvaris-tmp-'));

type Driver = ReturnType<typeof automationDriver>;

/** The name of the project the editor shows. */
const projectName = async (driver: Driver) =>
  ((await driver.send(plan({ op: 'project.status' }))) as { results: { value: { name: string } }[] }).results[0].value.name;

const cases = [
  {
    name: 'saved as a new file',
    async save(driver: Driver, window: string, path: string) {
      expect(await driver.send(plan({ op: 'project.new', name: 'Slow' }))).toMatchObject({ ok: true });
      await fileShortcut(window, 'ctrl+shift+s', true);
      await answerDialog('Save as local project', ['ctrl+a'], path);
    },
  },
  {
    name: 'saved over the file it was opened from',
    async save(driver: Driver, window: string, path: string) {
      writeFileSync(path, serializeProject({ ...createEmptyProject(), name: 'Opened' }, true));
      await fileShortcut(window, 'ctrl+o', true);
      await answerDialog('Open project', ['ctrl+l'], path);
      await expect.poll(() => projectName(driver)).toBe('Opened');
      expect(await driver.send(plan({ op: 'project.rename', name: 'Slow' }))).toMatchObject({ ok: true });
      await fileShortcut(window, 'ctrl+s', false);
    },
  },
];

it.each(cases)('finishes a save under way as the window is destroyed: $name', async ({ save }) => {
  folder = mkdtempSync(join(tmpdir(), 'kelvaris-slow-'));
  const path = join(folder, 'slow.kelvaris');
  editor = await launchEditor([], { KELVARIS_TEST_SLOW_WRITES: folder }, TEST_VARIANT);
  const window = await findMainWindow();
  await save(automationDriver(editor.automation), window, path);
  // The write is under way once its temporary file is there.
  await waitFor(() => (temporaries(folder!).length > 0 ? true : undefined), 'the write to begin', 20_000);
  await xdotool('windowclose', window);
  expect(await Promise.race([editor.exited, pause(20_000).then(() => 'still running')])).toBe(0);
  expect(temporaries(folder)).toEqual([]);
  expect(JSON.parse(readFileSync(path, 'utf8'))).toMatchObject({ name: 'Slow' });
});
