// A window manager for the tests that close the editor's window as a user
// does; keys then go to the focused window, not to a window named in the call.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { afterAll, beforeAll } from 'vitest';
import { waitFor } from './harness';

/** Runs openbox on the test display for the file's tests. */
export function useWindowManager(): void {
  let manager: ChildProcess | undefined;
  beforeAll(async () => {
    manager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
    // The manager is up once it answers for the display.
    await waitFor(() => {
      try {
        return execFileSync('wmctrl', ['-m'], { stdio: 'pipe' }).length > 0 ? true : undefined;
      } catch {
        return undefined;
      }
    }, 'the window manager');
  });
  afterAll(async () => {
    manager?.kill();
    await new Promise((done) => (manager?.exitCode !== null ? done(undefined) : manager.once('exit', done)));
  });
}
