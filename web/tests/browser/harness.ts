import { createReadStream, existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

export type { Browser, Page } from 'playwright-core';

export const DIST = process.env.KELVARIS_DIST ?? resolve(__dirname, '../../dist');
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
};

export interface Site {
  url: string;
  close(): Promise<void>;
}

/** Serves a folder (the built page by default) on a free loopback port. */
export async function serve(root = DIST): Promise<Site> {
  if (!existsSync(join(root, 'index.html'))) throw new Error(`no built page in ${root}: run the web build first`);
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html');
    res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream');
    res.setHeader('Cache-Control', 'no-store');
    createReadStream(file).pipe(res);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

export function launch(extraArgs: readonly string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      ...extraArgs,
    ],
  });
}

/** A fresh page (own storage) that fails the test on any page error; 1 device pixel per CSS pixel unless told. */
export async function openPage(browser: Browser, url: string, deviceScaleFactor = 1): Promise<{ page: Page; errors: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, deviceScaleFactor });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return { page, errors };
}

export interface BrowserSession {
  readonly site: Site;
  readonly browser: Browser;
}

/**
 * Serves `root` and launches Chromium before the file's tests, and closes both
 * after them. The fields are filled in by the hook, so read them in tests only.
 * `root` may be a function for a folder another `beforeAll` prepares, and
 * `launchArgs` gives further Chromium switches once such a hook has run.
 */
export function browserSession(root: string | (() => string) = DIST, launchArgs: () => readonly string[] = () => []): BrowserSession {
  let site: Site | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    site = await serve(typeof root === 'string' ? root : root());
    browser = await launch(launchArgs());
  });
  afterAll(async () => {
    await browser?.close();
    await site?.close();
  });
  return {
    get site() {
      if (!site) throw new Error('the test site is not served yet');
      return site;
    },
    get browser() {
      if (!browser) throw new Error('the browser is not launched yet');
      return browser;
    },
  };
}

/** The editor page in a browser without file pickers: Open falls back to the file input, Save to a download. */
export async function openEditorWithoutPickers(browser: Browser, url: string): Promise<{ page: Page; errors: string[] }> {
  const opened = await openPage(browser, 'about:blank');
  await opened.page.addInitScript(() => {
    delete (window as unknown as Record<string, unknown>).showOpenFilePicker;
    delete (window as unknown as Record<string, unknown>).showSaveFilePicker;
  });
  await opened.page.goto(url);
  await opened.page.waitForSelector('.react-flow__node');
  return opened;
}

/** Runs a file menu command; the item's name ends with its shortcut, if it has one. */
export async function fileCommand(page: Page, label: string): Promise<void> {
  await page.click('.file-menu-button');
  await page.getByRole('menuitem', { name: new RegExp(`^${label}(\\s*Ctrl\\S*)?$`) }).click();
}

/** Open from the file menu: it asks local or cloud first, and the answer here is local. */
export async function openLocalFromMenu(page: Page): Promise<void> {
  await fileCommand(page, 'Open');
  await page.getByRole('button', { name: 'Open local project' }).click();
}

/** The renderer processes of browsers this test process started, by id. */
export function rendererPids(): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // The process ended while it was read.
    }
  }
  const ours = (pid: number) => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at)) if (at === process.pid) return true;
    return false;
  };
  return [...parents.keys()].filter((pid) => {
    try {
      return ours(pid) && readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
}
