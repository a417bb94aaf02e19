// Automation plans, each against a plan of 10 operations in the same run:
// - applying one plan of 1,000 node creations and 1,000 connections with the
//   executor the editor runs (the goal: well under a second);
// - the round trip through the request folder of the real editor under its
//   own X server: one request, the 10-operation plan and the 2,000-operation
//   plan, from dropping the request file to reading the reply. A round trip
//   includes the wait for the next poll (up to 180 ms) and drawing the result.
// Nothing is asserted.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { afterAll, it } from 'vitest';
import { automationDriver, plan } from '../tests/automation/driver';
import { createEditorState } from '../web/src/automation/editorState';
import { runAutomationPlan } from '../web/src/automation/executor';
import { EXECUTABLE, startEditor } from '../web/tests/desktop/harness';
import { benchProject, median, medianTime, ms, ratio } from './generators';

const RUNS = 7;
const ROUND_TRIPS = 9;
const NODES = 1000;

const cleanups: (() => unknown)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

/** Comments in a ring: each one's output feeds the next one's input (their port ids are fixed). */
function largePlan(): object[] {
  const actions: object[] = [];
  for (let i = 0; i < NODES; i += 1) {
    actions.push({ op: 'node.create', id: `n${i}`, kind: 'comment', at: { x: (i % 40) * 260, y: Math.floor(i / 40) * 200 } });
  }
  for (let i = 0; i < NODES; i += 1) {
    actions.push({ op: 'edge.connect', id: `w${i}`, source: `n${i}`, sourceHandle: 'comment-out', target: `n${(i + 1) % NODES}`, targetHandle: 'comment-in' });
  }
  return actions;
}

/** Ten operations of the everyday kind. */
function smallPlan(): object[] {
  return [
    { op: 'node.create', id: 's1', kind: 'comment', at: { x: 0, y: 0 } },
    { op: 'node.create', id: 's2', kind: 'comment', at: { x: 300, y: 0 } },
    { op: 'edge.connect', id: 'sw', source: 's1', sourceHandle: 'comment-out', target: 's2', targetHandle: 'comment-in' },
    { op: 'node.update', id: 's1', note: 'First' },
    { op: 'object.move', id: 's2', to: { x: 320, y: 40 } },
    { op: 'selection.set', nodes: ['s1', 's2'] },
    { op: 'group.create', id: 'sg', title: 'Pair' },
    { op: 'edge.update', ids: ['sw'], arrow: 'both' },
    { op: 'project.rename', name: 'Bench' },
    { op: 'graph.inspect', nodeId: 's1' },
  ];
}

it('applies a plan of 1,000 creations and 1,000 connections against a plan of 10 operations', () => {
  const state = createEditorState(benchProject([], []));
  const large = { version: 1, actions: largePlan() };
  const small = { version: 1, actions: smallPlan() };
  for (const body of [large, small]) {
    const reply = runAutomationPlan(state, body).reply;
    if (!reply.ok) throw new Error(`bench plan failed: ${JSON.stringify(reply)}`);
  }
  const base = medianTime(RUNS, () => runAutomationPlan(state, small));
  const heavy = medianTime(RUNS, () => runAutomationPlan(state, large));
  console.log(`executor, median of ${RUNS}`);
  console.table([
    { plan: '10 operations', ms: ms(base), ratio: 1 },
    { plan: `${NODES} creations + ${NODES} connections`, ms: ms(heavy), ratio: ratio(heavy, base) },
  ]);
});

/** An X server of its own; answers its display name. */
async function startDisplay(): Promise<string> {
  const server: ChildProcess = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  cleanups.push(() => server.kill());
  const number = await new Promise<string>((done, fail) => {
    let text = '';
    server.stdio[3]!.on('data', (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes('\n')) done(text.trim());
    });
    server.on('exit', () => fail(new Error('Xvfb exited')));
  });
  return `:${number}`;
}

it('round trips through the request folder of the real editor against a plan of 10 operations', async () => {
  if (!existsSync(EXECUTABLE)) {
    console.log('no editor build: run scripts/build.sh first; the round trips are left out');
    return;
  }
  process.env.DISPLAY = await startDisplay();
  const editor = startEditor();
  cleanups.push(() => editor.stop());
  await editor.ready();
  const driver = automationDriver(editor.automation);
  const send = async (actions: object[]) => {
    const reply = (await driver.send(plan(...actions), 120_000)) as { ok: boolean };
    if (!reply.ok) throw new Error(`bench plan failed: ${JSON.stringify(reply)}`);
  };
  const roundTrip = async (actions: object[], runs: number) => {
    const times: number[] = [];
    for (let run = 0; run <= runs; run += 1) {
      await send([{ op: 'project.new', name: 'Bench' }]);
      const start = performance.now();
      await send(actions);
      // The first run warms the page up and is not counted.
      if (run > 0) times.push(performance.now() - start);
    }
    return median(times);
  };
  const status = await roundTrip([{ op: 'project.status' }], ROUND_TRIPS);
  const base = await roundTrip(smallPlan(), ROUND_TRIPS);
  const heavy = await roundTrip(largePlan(), 3);
  console.log(`real editor, request file to reply file, median of ${ROUND_TRIPS} (the large plan: of 3)`);
  console.table([
    { request: '10 operations', ms: ms(base), ratio: 1 },
    { request: 'one request (project.status)', ms: ms(status), ratio: ratio(status, base) },
    { request: `${NODES} creations + ${NODES} connections`, ms: ms(heavy), ratio: ratio(heavy, base) },
  ]);
});
