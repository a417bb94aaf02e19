import { execFile, execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer, type RequestListener } from 'node:http';
import type { Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll } from 'vitest';

const run = promisify(execFile);

export const EXECUTABLE = process.env.KELVARIS_BIN ?? resolve(__dirname, '../../../build/host/kelvaris');
/** The test variant (scripts/test.sh builds it): loopback services and the test pages under test/. */
export const TEST_VARIANT = process.env.KELVARIS_TEST_BIN ?? resolve(__dirname, '../../../build/test-variant/host/kelvaris');

export interface Editor {
  process: ChildProcess;
  home: string;
  automation: string;
  exited: Promise<number | null>;
  /** The end of what the editor wrote to standard error. */
  errors(): string;
  /** Waits for the page to announce itself (ready.json); a failure says what the editor was doing. */
  ready(timeoutMs?: number): Promise<unknown>;
  stop(): Promise<void>;
}

/** How much of the editor's standard error is kept for a failing test to show. */
const ERROR_TAIL = 64 * 1024;

/**
 * Starts the editor (or `executable`) with a private automation folder and a
 * fresh HOME (or `home`, prepared by the test; removed at the end either way).
 */
export function startEditor(
  extraArgs: string[] = [],
  extraEnv: Record<string, string> = {},
  executable = EXECUTABLE,
  home = mkdtempSync(join(tmpdir(), 'kelvaris-home-')),
): Editor {
  if (!process.env.DISPLAY) throw new Error('desktop tests need an X display (run them under xvfb-run)');
  if (!existsSync(executable)) throw new Error(`no executable at ${executable}: run scripts/test.sh, which builds it`);
  const automation = mkdtempSync(join(tmpdir(), 'kelvaris-automation-'));
  const child = spawn(executable, ['--automation', automation, ...extraArgs], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CONFIG_HOME: join(home, '.config'), ...extraEnv },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const exited = new Promise<number | null>((done) => child.on('exit', (code) => done(code)));
  // Always drained: an unread pipe fills up and stops the editor at its next write.
  let errors = '';
  child.stderr?.on('data', (chunk: Buffer) => {
    errors = (errors + chunk.toString()).slice(-ERROR_TAIL);
  });
  return {
    process: child,
    home,
    automation,
    exited,
    errors: () => errors,
    async ready(timeoutMs = 90_000) {
      try {
        return await waitFor(() => readJson(join(automation, 'ready.json')), 'ready.json', timeoutMs);
      } catch (error) {
        const state = child.exitCode !== null || child.signalCode !== null ? `it ended (${child.exitCode ?? child.signalCode})` : `its children: ${childrenOf(child.pid!)}`;
        throw new Error(`${(error as Error).message}; ${state}; it wrote: ${errors.slice(-4000)}; the kernel's last words: ${kernelTail()}`);
      }
    },
    async stop() {
      await killWithHelpers(child, exited);
      rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 50 });
      rmSync(automation, { recursive: true, force: true });
    },
  };
}

/**
 * Starts the editor with a fresh HOME and waits for its page to announce
 * itself. Now and then a fresh web view under Xvfb never shows its page (never
 * seen outside Xvfb); such a start is reported and made once more. The
 * start-up tests use `startEditor`, which holds the editor to its first start.
 */
export async function launchEditor(extraArgs: string[] = [], extraEnv: Record<string, string> = {}, executable = EXECUTABLE): Promise<Editor> {
  const first = startEditor(extraArgs, extraEnv, executable);
  try {
    await first.ready();
    return first;
  } catch (error) {
    console.warn(`the editor did not start; starting it again. ${(error as Error).message}`);
    await first.stop();
  }
  const second = startEditor(extraArgs, extraEnv, executable);
  await second.ready();
  return second;
}

/** The children of `pid`, each as "pid state cpu rss name", or "none". */
export function childrenOf(pid: number): string {
  try {
    return execFileSync('ps', ['--ppid', String(pid), '-o', 'pid=,stat=,pcpu=,rss=,comm='], { encoding: 'utf8' }).trim().replace(/\n/g, '; ');
  } catch {
    return 'none';
  }
}

/** The end of the kernel log (crashes of a child show there), where it may be read. */
function kernelTail(): string {
  try {
    return execFileSync('dmesg', [], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().split('\n').slice(-3).join(' | ');
  } catch {
    return 'unreadable';
  }
}

/** The processes whose parent is `pid`, with their command names. */
function childProcesses(pid: number): { pid: number; comm: string }[] {
  const children: { pid: number; comm: string }[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // pid (comm) state ppid ...
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      if (parent === pid) children.push({ pid: Number(entry), comm: stat.slice(stat.indexOf('(') + 1, close) });
    } catch {
      // The process ended while it was read.
    }
  }
  return children;
}

/**
 * The sum of the peak resident sizes (VmHWM), in megabytes, of `pid` and every
 * process below it: an upper bound of what they held at once.
 */
export function treePeakMegabytes(pid: number): number {
  let kilobytes = 0;
  for (let level = [pid]; level.length > 0; level = level.flatMap((parent) => childProcesses(parent).map((child) => child.pid))) {
    for (const member of level) {
      try {
        kilobytes += Number(/^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${member}/status`, 'utf8'))?.[1] ?? 0);
      } catch {
        // The process ended while it was read.
      }
    }
  }
  return kilobytes / 1024;
}

/** The command name of `pid` (cut to 15 characters), or undefined once it has ended. */
export function commandName(pid: number): string | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
  } catch {
    return undefined;
  }
}

/** `pid` and every process below it. */
export function processTree(pid: number): number[] {
  const members: number[] = [];
  for (let level = [pid]; level.length > 0; level = level.flatMap((parent) => childProcesses(parent).map((child) => child.pid))) members.push(...level);
  return members;
}

/** What `pid` and every process below it hold resident now, in megabytes: read together, so it is what they hold at once. */
export function treeResidentMegabytes(pid: number): number {
  let kilobytes = 0;
  for (const member of processTree(pid)) {
    try {
      kilobytes += Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${member}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // The process ended while it was read.
    }
  }
  return kilobytes / 1024;
}

/**
 * The running processes whose environment holds `entry` ("NAME=value"), with
 * their command names. A process the editor started inherits a mark put in
 * its environment, and keeps it once its parent is gone.
 */
export function processesMarked(entry: string): { pid: number; comm: string }[] {
  const marked: { pid: number; comm: string }[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (!readFileSync(`/proc/${name}/environ`, 'latin1').split('\0').includes(entry)) continue;
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      if (stat[stat.lastIndexOf(')') + 2] === 'Z') continue;
      marked.push({ pid: Number(name), comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')) });
    } catch {
      // The process ended while it was read, or is not ours to read.
    }
  }
  return marked;
}

/** The web view's helper processes (web and network) of the editor `pid`. */
export function helpersOf(pid: number): number[] {
  return childProcesses(pid).map((entry) => entry.pid);
}

/** Whether the process runs (a zombie does not: its parent, not this process, reaps it). */
function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat[stat.lastIndexOf(')') + 2] !== 'Z';
  } catch {
    return false;
  }
}

/**
 * Waits (up to 5 s) until the helper processes are gone. They outlive the
 * editor for a moment, and the network process writes what the page stored
 * last (local storage) as it ends.
 */
export async function helpersGone(helpers: number[]): Promise<void> {
  const deadline = Date.now() + 5_000;
  while (helpers.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
}

/**
 * Kills a web view process and its own helper processes (web and network),
 * which outlive it for a moment and may still write into its HOME or load the
 * machine during the next start; waits (up to 5 s) until all are gone.
 */
export async function killWithHelpers(child: ChildProcess, exited: Promise<unknown>): Promise<void> {
  const helpers = child.pid === undefined ? [] : helpersOf(child.pid);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  await exited;
  for (const pid of helpers) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
  await helpersGone(helpers);
}

/** The web process among the children of `pid`, if any. */
export function webProcessOf(pid: number): number | undefined {
  return childProcesses(pid).find((entry) => entry.comm.startsWith('WebKitWebProces'))?.pid;
}

export async function waitFor<T>(probe: () => T | undefined, what: string, timeoutMs = 90_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export function readJson(path: string): unknown {
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : undefined;
}

export async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run('xdotool', args, { timeout: 90_000 });
  return stdout.trim();
}

/** The visible top-level window titled exactly "Kelvaris". */
export function findMainWindow(): Promise<string> {
  return findWindow('^Kelvaris$');
}

/** The first visible window whose title matches the pattern, waiting for it to appear. */
export async function findWindow(titlePattern: string): Promise<string> {
  // The search walks the whole window tree; a window of an editor that is
  // just closing can vanish mid-walk and fail it, so try again a few times.
  for (let attempt = 1; ; attempt++) {
    try {
      const ids = await xdotool('search', '--sync', '--onlyvisible', '--name', titlePattern);
      return ids.split('\n')[0];
    } catch (error) {
      if (attempt >= 5) throw error;
      await new Promise((r) => setTimeout(r, 300));
    }
  }
}

/** Types into a host file dialog once it shows, then presses Return. */
export async function answerDialog(title: string, keys: string[], text: string): Promise<void> {
  const dialog = await findWindow(`^${title}$`);
  await xdotool('windowfocus', '--sync', dialog);
  await pause(500);
  for (const key of keys) await xdotool('key', '--window', dialog, key);
  await xdotool('type', '--window', dialog, '--delay', '20', text);
  // Let the name field's completion settle before the answer.
  await pause(300);
  await xdotool('key', '--window', dialog, 'Return');
}

/** The web view's local storage, read from its database on disk (values are UTF-16). */
export function localStorageOf(home: string): Map<string, string> {
  const database = join(home, '.local/share/kelvaris/localstorage/kelvaris_localhost_0.localstorage');
  const items = new Map<string, string>();
  if (!existsSync(database)) return items;
  let rows = '';
  try {
    // The web view holds the database while it writes: wait for it rather than read nothing.
    rows = execFileSync('sqlite3', ['-cmd', '.timeout 20000', database, 'SELECT key, hex(value) FROM ItemTable'], { encoding: 'utf8' });
  } catch {
    return items;
  }
  for (const row of rows.trim().split('\n').filter(Boolean)) {
    const [key, hex = ''] = row.split('|');
    items.set(key, Buffer.from(hex, 'hex').toString('utf16le'));
  }
  return items;
}

/**
 * A web server on the loopback answering with `listener`; `close` ends it with
 * every connection, answered or not.
 */
export async function loopbackServer(listener: RequestListener): Promise<{ url: string; close(): Promise<void> }> {
  const sockets = new Set<Socket>();
  const server = createServer(listener);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
  const address = server.address();
  if (address === null || typeof address === 'string') throw new Error('no port');
  return {
    url: `http://127.0.0.1:${address.port}`,
    close: () =>
      new Promise((closed) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => closed());
      }),
  };
}

export const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The window's pixels as the X server holds them (an xwd dump), for comparing what it shows. */
export function windowImage(window: string): Buffer {
  // xwd walks the window tree; a window of another client that goes mid-walk
  // (a drawing program's off-screen view) fails it, so try again a few times.
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync('xwd', ['-silent', '-id', window], { maxBuffer: 64 * 1024 * 1024, stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (error) {
      if (attempt >= 5) throw error;
    }
  }
}

/** Calls `visit` with the red, green and blue of every pixel of a 32-bit xwd dump. */
export function eachPixel(dump: Buffer, visit: (red: number, green: number, blue: number) => void): void {
  // The header is big-endian 32-bit fields; the colour map's entries are 12 bytes each.
  const field = (index: number) => dump.readUInt32BE(index * 4);
  const [width, height, byteOrder, bitsPerPixel, bytesPerLine] = [field(4), field(5), field(7), field(11), field(12)];
  if (bitsPerPixel !== 32) throw new Error(`an xwd dump of ${bitsPerPixel} bits per pixel`);
  const [red, green, blue] = [field(14), field(15), field(16)];
  const [redShift, greenShift, blueShift] = [red, green, blue].map((mask) => Math.log2(mask & -mask));
  const start = field(0) + field(19) * 12;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = start + y * bytesPerLine + x * 4;
      const pixel = byteOrder === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at);
      visit((pixel & red) >>> redShift, (pixel & green) >>> greenShift, (pixel & blue) >>> blueShift);
    }
  }
}

/** How many pixels of a 32-bit xwd dump have the colour `rgb`, each channel within `tolerance`. */
export function pixelsOfColour(dump: Buffer, rgb: readonly number[], tolerance = 8): number {
  let count = 0;
  eachPixel(dump, (red, green, blue) => {
    if (Math.abs(red - rgb[0]) <= tolerance && Math.abs(green - rgb[1]) <= tolerance && Math.abs(blue - rgb[2]) <= tolerance) count += 1;
  });
  return count;
}

// Skia's GPU painting threads crash inside Mesa's software rasteriser under
// Xvfb now and then ("SkiaGPUWorker ... segfault in swrast_dri.so"), and the
// page is gone with them. Tests about requests rather than drawing, which run
// long enough to meet that, have the web view paint on the CPU.
export const CPU_PAINTING = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' };

/** How long a window manager gets to take the display, or the previous one to leave it. */
const WINDOW_MANAGER_WAIT_MS = 30_000;

/**
 * The check window of the window manager running on the display, or
 * undefined with none. The root keeps naming it after its manager ends; the
 * window itself goes with the manager's connection.
 */
export function windowManagerCheck(): string | undefined {
  try {
    const property = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8', stdio: 'pipe' });
    const id = /window id # (0x[0-9a-f]+)/.exec(property)?.[1];
    if (id) execFileSync('xprop', ['-id', id, '_NET_WM_NAME'], { stdio: 'pipe' });
    return id;
  } catch {
    return undefined;
  }
}

/** Waits until `check` tells of no manager; the previous one's exit reaches the X server a moment after the process ends. */
async function managerGone(check: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + WINDOW_MANAGER_WAIT_MS;
  while (check()) {
    if (Date.now() > deadline) throw new Error(`${what} still runs on the display after ${WINDOW_MANAGER_WAIT_MS} ms`);
    await pause(50);
  }
}

/** Counts the starts that found the display free of managers. */
let displayFreed = 0;

/**
 * Starts `command` once no other manager runs and answers it once it runs on
 * the display; throws with what it wrote if it ends or never takes the
 * display.
 */
async function runManager(command: readonly string[]): Promise<{ manager: ChildProcess; ended: Promise<unknown> }> {
  await managerGone(() => windowManagerCheck() !== undefined, 'another window manager');
  displayFreed += 1;
  // Openbox tells why it cannot start on standard output, other managers on standard error: both are kept.
  const manager = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const keep = (chunk: Buffer) => {
    output = (output + chunk.toString()).slice(-ERROR_TAIL);
  };
  manager.stdout!.on('data', keep);
  manager.stderr!.on('data', keep);
  const ended = new Promise((done) => manager.once('close', done));
  let failure: string | undefined;
  manager.once('error', (error) => (failure = error.message));
  const deadline = Date.now() + WINDOW_MANAGER_WAIT_MS;
  for (;;) {
    // The display was free, so a manager that runs now is this one, provided it still lives.
    if (failure === undefined && manager.exitCode === null && manager.signalCode === null && windowManagerCheck() !== undefined) return { manager, ended };
    if (failure !== undefined || manager.exitCode !== null || manager.signalCode !== null || Date.now() > deadline) break;
    await pause(50);
  }
  const state = failure ?? (manager.exitCode !== null || manager.signalCode !== null ? `it ended (${manager.exitCode ?? manager.signalCode})` : `not running on the display after ${WINDOW_MANAGER_WAIT_MS} ms`);
  if (manager.exitCode === null && manager.signalCode === null && failure === undefined) manager.kill('SIGKILL');
  if (failure === undefined) await ended;
  throw new Error(`${command.join(' ')}: ${state}; it wrote: ${output.trim() || 'nothing'}`);
}

/**
 * Starts a window manager for the display (`command`, openbox unless told),
 * as a user's session has one, and answers how to stop it. Closing a window
 * through it is what a close button does. A start that fails is made once
 * more; a second failure throws with both managers' error output.
 */
export async function startWindowManager(command: readonly string[] = ['openbox', '--sm-disable']): Promise<() => Promise<void>> {
  let started: Awaited<ReturnType<typeof runManager>>;
  try {
    started = await runManager(command);
  } catch (first) {
    try {
      started = await runManager(command);
    } catch (second) {
      throw new Error(`the window manager did not start, twice. First: ${(first as Error).message} Then: ${(second as Error).message}`);
    }
  }
  const { manager, ended } = started;
  return async () => {
    // Leaves the display as it was found, unless a start waiting meanwhile has seen it free and taken it.
    const freed = displayFreed;
    if (manager.exitCode === null && manager.signalCode === null) manager.kill();
    await ended;
    await managerGone(() => displayFreed === freed && windowManagerCheck() !== undefined, 'the stopped window manager');
  };
}

/** Runs a window manager, as `startWindowManager` starts it, for the tests of the calling block or file. */
export function useWindowManager(): void {
  let stop: (() => Promise<void>) | undefined;
  beforeAll(async () => {
    stop = await startWindowManager();
  });
  afterAll(() => stop?.());
}

/**
 * Closes the editor's window as its close button does and answers the exit
 * code once the web view's helpers have ended too: the network process
 * writes local storage to disk as it ends, just after the editor.
 */
export async function closeEditor(closing: Editor): Promise<number | null> {
  const window = await findMainWindow();
  const helpers = helpersOf(closing.process.pid!);
  await closeWindow(window);
  const code = await closing.exited;
  await helpersGone(helpers);
  return code;
}

/** Asks the window manager to close the window, as its close button does. */
export const closeWindow = (window: string) =>
  new Promise<void>((done, fail) => {
    const closing = spawn('wmctrl', ['-i', '-c', window], { stdio: 'ignore' });
    closing.once('exit', (code) => (code === 0 ? done() : fail(new Error(`wmctrl answered ${code}`))));
  });
