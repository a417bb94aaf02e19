// A plan's view.fit in the real window: it fits the canvas as laid out once
// the plan's result is shown, so a fit made later, with everything drawn and
// settled, finds nothing to change.
import { afterEach, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { CPU_PAINTING, findMainWindow, launchEditor, pause, type Editor } from './harness';

let editor: Editor | undefined;
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

interface Reply {
  ok: boolean;
  results?: { op: string; value: any }[];
}
type Send = (...actions: object[]) => Promise<Reply>;

// Two cards far apart, so the fit depends on the canvas's width.
const CARDS = [
  { op: 'node.create', id: 'a', title: 'Left', at: { x: 0, y: 0 } },
  { op: 'node.create', id: 'b', title: 'Right', at: { x: 900, y: 0 } },
];

it.each<[string, (send: Send) => Promise<Reply>]>([
  ['the plan that opens the project', (send) => send({ op: 'project.new', name: 'Fit' }, ...CARDS, { op: 'view.fit' })],
  [
    'a plan sent while the new project\'s canvas is still loading',
    async (send) => {
      await send({ op: 'project.new', name: 'Fit' });
      return send(...CARDS, { op: 'view.fit' });
    },
  ],
  [
    'a plan that shows the properties column',
    async (send) => {
      await send({ op: 'project.new', name: 'Fit' }, { op: 'view.set', inspectorVisible: false });
      await pause(1500);
      return send({ op: 'view.set', inspectorVisible: true }, ...CARDS, { op: 'view.fit' });
    },
  ],
])('fits the canvas as shown after %s', async (_name, fitting) => {
  editor = await launchEditor([], CPU_PAINTING);
  await findMainWindow();
  const driver = automationDriver(editor.automation);
  const send: Send = (...actions) => driver.send(plan(...actions)) as Promise<Reply>;
  const reply = await fitting(send);
  expect(reply.ok).toBe(true);
  await pause(1500);
  const settled = await send({ op: 'view.fit' });
  expect(reply.results!.at(-1)!.value).toEqual(settled.results![0].value);
});
