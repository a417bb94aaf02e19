import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { findMainWindow, readJson, startEditor, waitFor, xdotool, type Editor } from './harness';

let editor: Editor | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

it('announces itself in the automation folder and closes cleanly with its window', async () => {
  editor = startEditor();
  const marker = join(editor.automation, 'ready.json');
  const ready = await waitFor(() => readJson(marker), 'ready.json');
  expect(ready).toEqual({ pid: editor.process.pid, version: 1 });

  const window = await findMainWindow();
  expect(await xdotool('getwindowname', window)).toBe('Kelvaris');
  const geometry = await xdotool('getwindowgeometry', window);
  expect(geometry).toMatch(/Geometry: 1440x900/);

  await xdotool('windowclose', window);
  expect(await editor.exited).toBe(0);
  expect(existsSync(marker)).toBe(false);
});
