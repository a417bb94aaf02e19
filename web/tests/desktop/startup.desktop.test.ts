import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { findMainWindow, readJson, startEditor, waitFor, webProcessOf, xdotool, type Editor } from './harness';

let editor: Editor | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

it('announces itself in the automation folder and closes cleanly with its window', async () => {
  editor = startEditor();
  const marker = join(editor.automation, 'ready.json');
  const ready = await editor.ready();
  expect(ready).toEqual({ pid: editor.process.pid, version: 1 });

  const window = await findMainWindow();
  expect(await xdotool('getwindowname', window)).toBe('Kelvaris');
  const geometry = await xdotool('getwindowgeometry', window);
  expect(geometry).toMatch(/Geometry: 1440x900/);

  await xdotool('windowclose', window);
  expect(await editor.exited).toBe(0);
  expect(existsSync(marker)).toBe(false);
});

it('loads the editor again when its web process ends', async () => {
  editor = startEditor();
  const marker = join(editor.automation, 'ready.json');
  await editor.ready();
  const first = await waitFor(() => webProcessOf(editor!.process.pid!), 'the web process');
  rmSync(marker);
  process.kill(first, 'SIGKILL');
  // The page starts again in a new web process and announces itself again.
  expect(await waitFor(() => readJson(marker), 'ready.json from the reloaded page')).toEqual({ pid: editor.process.pid, version: 1 });
  expect(webProcessOf(editor.process.pid!)).not.toBe(first);
  expect(editor.process.exitCode).toBeNull();
});
