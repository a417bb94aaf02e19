// The harness's window manager: a start waits for the previous manager to
// leave the display instead of racing it, and a manager that cannot start
// says why.
import { expect, it } from 'vitest';
import { pause, startWindowManager, windowManagerCheck as checkWindow } from './harness';

it('starts a manager while the previous one is still leaving, and the new one stays', async () => {
  const stopFirst = await startWindowManager();
  expect(checkWindow()).toBeDefined();
  const second = startWindowManager();
  await pause(500);
  await stopFirst();
  const stopSecond = await second;
  // The first has ended, so a manager on the display now is the second.
  expect(checkWindow()).toBeDefined();
  await stopSecond();
  expect(checkWindow()).toBeUndefined();
});

it('starts one right after another, each running once started', async () => {
  for (let round = 0; round < 3; round += 1) {
    const stop = await startWindowManager();
    expect(checkWindow()).toBeDefined();
    await stop();
  }
});

it('reports the output of a manager that cannot start', async () => {
  await expect(startWindowManager(['openbox', '--sm-disable', '--no-such-option'])).rejects.toThrow(
    /did not start, twice.*Invalid command line argument "--no-such-option".*Then:.*Invalid command line argument/s,
  );
  expect(checkWindow()).toBeUndefined();
});
