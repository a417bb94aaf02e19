// An idle drawing server's supervisor: its processor time a second while the
// server waits between pictures, on the machine as it is and with 1,000 more
// idle processes started here, in turn, in the same run. A supervisor that
// watches only its own drawing costs the same either way; one that reads
// every process of the machine costs more, the more there are. With
// KELVARIS_BENCH_PICTURE_BASELINE (another build's kelvaris-picture) that
// build is measured beside this one. Nothing is asserted.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, it } from 'vitest';
import { inTurn, median, ms, ratio } from './generators';

const ROOT = resolve(import.meta.dirname, '..');
const PROGRAM = join(ROOT, 'build/host/kelvaris-picture');
const BASELINE = process.env.KELVARIS_BENCH_PICTURE_BASELINE;
const RUNS = Number(process.env.KELVARIS_BENCH_RUNS ?? 3);
const EXTRA_PROCESSES = 1000;
const WINDOW_MS = 3000;
const GIVE_UP_MS = 60_000;
const SQUARE = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" height="40" fill="#f00"/></svg>';

const cleanups: (() => void)[] = [];
afterAll(() => {
  for (const cleanup of cleanups.reverse()) cleanup();
});

const pause = (msToWait: number) => new Promise((done) => setTimeout(done, msToWait));

const machineProcesses = () => readdirSync('/proc').filter((name) => /^\d+$/.test(name)).length;

/** Processor time a process has run, in ms, from the scheduler's nanosecond count. */
const cpuMs = (pid: number) => Number(readFileSync(`/proc/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;

/** A server of `program` that has drawn one picture and now waits, and the pid of its supervisor. */
async function idleServer(program: string): Promise<{ server: ChildProcess; supervisor: number }> {
  const server: ChildProcess = spawn(program, ['--serve'], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { ...process.env, KELVARIS_PICTURE_PARENT: String(process.pid) },
  });
  cleanups.push(() => server.kill('SIGKILL'));
  server.on('error', () => {});
  const replied = new Promise<void>((done, fail) => {
    let seen = '';
    server.stdout!.on('data', (chunk: Buffer) => {
      seen += chunk.toString('latin1');
      const newline = seen.indexOf('\n');
      if (newline < 0) return;
      const { status, length } = JSON.parse(seen.slice(0, newline)) as { status: number; length: number };
      if (status !== 0) fail(new Error(`the server answered status ${status}`));
      else if (seen.length - newline - 1 >= length) done();
    });
    server.once('exit', (code) => fail(new Error(`the server ended (${code})`)));
  });
  const header = { id: 1, box: { width: 100, height: 100 }, scale: 1, cpuMs: 3000, memory: 268435456, length: SQUARE.length };
  server.stdin!.write(`${JSON.stringify(header)}\n${SQUARE}`);
  await replied;
  // The program's one child is the supervisor; the drawing is the supervisor's child.
  const children = readFileSync(`/proc/${server.pid}/task/${server.pid}/children`, 'utf8').trim().split(' ');
  return { server, supervisor: Number(children[0]) };
}

/** 1,000 sleeping processes, and the way to end them, which waits until they are gone from /proc. */
async function extraProcesses(): Promise<() => Promise<void>> {
  const shell = spawn('bash', ['-c', `for i in $(seq ${EXTRA_PROCESSES}); do sleep 3600 & done; wait`], { detached: true, stdio: 'ignore' });
  const kill = () => {
    try {
      process.kill(-shell.pid!, 'SIGKILL');
    } catch {
      // already gone
    }
  };
  cleanups.push(kill);
  const started = () => readFileSync(`/proc/${shell.pid}/task/${shell.pid}/children`, 'utf8').trim().split(' ');
  for (const since = performance.now(); started().length < EXTRA_PROCESSES; await pause(100))
    if (performance.now() - since > GIVE_UP_MS) throw new Error(`${EXTRA_PROCESSES} sleeping processes did not start`);
  const sleeping = started();
  return async () => {
    kill();
    // Orphaned, they stay in /proc until the machine's first process reaps them.
    for (const since = performance.now(); sleeping.some((pid) => existsSync(`/proc/${pid}`)); await pause(100))
      if (performance.now() - since > GIVE_UP_MS) throw new Error('the sleeping processes were not reaped');
  };
}

/**
 * A fresh idle server's supervisor's processor ms a second over the window,
 * and how many processes the machine had. A fresh server each time: one whose
 * supervisor charged its own time to the engine's start allowance ends itself
 * after a while idle.
 */
async function perSecond(program: string): Promise<{ cpu: number; processes: number }> {
  const { server, supervisor } = await idleServer(program);
  try {
    const processes = machineProcesses();
    const before = cpuMs(supervisor);
    await pause(WINDOW_MS);
    return { cpu: ((cpuMs(supervisor) - before) * 1000) / WINDOW_MS, processes };
  } finally {
    server.kill('SIGKILL');
  }
}

it('an idle server supervisor processor time a second, with and without 1,000 more processes on the machine', async () => {
  if (!existsSync(PROGRAM)) {
    console.log('no drawing program build: run scripts/bench.sh, which builds it; the benchmark is left out');
    return;
  }
  const programs: [string, string][] = [['this build', PROGRAM]];
  if (BASELINE && existsSync(BASELINE)) programs.push(['baseline', BASELINE]);
  const rows = [];
  for (const [name, program] of programs) {
    const [few, many] = await inTurn(
      RUNS,
      () => perSecond(program),
      async () => {
        const end = await extraProcesses();
        try {
          return await perSecond(program);
        } finally {
          await end();
        }
      },
    );
    console.log(`${name}, supervisor ms a second each run:`, JSON.stringify({ few: few.map((run) => ms(run.cpu)), many: many.map((run) => ms(run.cpu)) }));
    const [quiet, busy] = [median(few.map((run) => run.cpu)), median(many.map((run) => run.cpu))];
    rows.push(
      { build: name, 'machine processes': median(few.map((run) => run.processes)), 'supervisor ms a second': ms(quiet), '% of a core': ms(quiet / 10), ratio: 1 },
      {
        build: name,
        'machine processes': median(many.map((run) => run.processes)),
        'supervisor ms a second': ms(busy),
        '% of a core': ms(busy / 10),
        ratio: ratio(busy, quiet),
        goal: '< 1% of a core; ratio about 1',
      },
    );
  }
  console.log(`an idle drawing server's supervisor, median of ${RUNS} windows of ${WINDOW_MS} ms; ratio against the same build with the machine as it is`);
  console.table(rows);
});
