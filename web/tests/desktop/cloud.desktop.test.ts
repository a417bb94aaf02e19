import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import services from '../../../config/services.json';
import { serviceFetch } from '../../../tests/cloud-service/fetch.mjs';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { cloudLogin, saveCloudProject } from '../../src/cloud';
import { cloudRecentKey } from '../../src/files/recentProjects';
import { createSampleProject } from '../../src/files/sample';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import type { ProjectDocument } from '../../src/model/records';
import {
  answerDialog,
  closeEditor,
  closeWindow,
  EXECUTABLE,
  findMainWindow,
  findWindow,
  launchEditor,
  localStorageOf,
  pause,
  startEditor,
  useWindowManager,
  TEST_VARIANT,
  waitFor,
  xdotool,
  type Editor,
} from './harness';

let service: CloudService;
let editor: Editor | undefined;
beforeAll(async () => {
  service = await startCloudService();
});
afterAll(() => service.close());
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
});

it('signs in to the cloud service through the host, over verified TLS', async () => {
  service.addUsers([{ username: 'desk', password: 'desk-password' }]);
  const account = encodeURIComponent(JSON.stringify({ username: 'desk', password: 'desk-password' }));
  editor = startEditor([], {
    KELVARIS_TEST_SERVICE_PORT: String(service.port),
    KELVARIS_TEST_CA: service.caFile,
    KELVARIS_TEST_PAGE: `test/cloud.html#signin=${account}`,
  }, TEST_VARIANT);
  const home = editor.home;
  const text = await waitFor(() => localStorageOf(home).get('kelvaris.test.cloud'), 'the sign-in result', 90_000);
  expect(JSON.parse(text)).toEqual({
    ok: true,
    wrongPassword: { code: 'INVALID_CREDENTIALS', message: '登录信息无效或已过期。', status: 401 },
    login: { server: services.cloud, username: 'desk', firstLogin: true, tokenForm: true },
    session: 'desk',
    saved: { name: 'Desktop project', revision: 1 },
    projects: ['Desktop project'],
    afterLogout: { code: 'UNAUTHORIZED', message: '登录信息无效或已过期。', status: 401 },
    hostRoute: 'INVALID_ROUTE',
    hostToken: 'SERVER_UNREACHABLE',
  });
  // What the host sent: the program's headers and HTTP's framing, nothing asking for compression.
  const login = service.requests().find((request) => request.path === '/api/login');
  expect(Object.keys(login?.headers ?? {}).sort()).toEqual(['accept', 'connection', 'content-length', 'content-type', 'host']);
  expect(service.requests().some((request) => request.path.includes('control'))).toBe(false);
});

it('ships the released executable without the loopback services or the test authority', () => {
  const released = readFileSync(EXECUTABLE).toString('latin1');
  expect(released).toContain(services.cloud);
  expect(released).toContain(services.telemetry);
  for (const hook of ['KELVARIS_TEST_CA', 'KELVARIS_TEST_SERVICE_PORT', 'KELVARIS_TEST_PAGE', 'https://127.0.0.1:']) {
    expect(released).not.toContain(hook);
  }
});

// The editor itself signs in from its account button and opens a cloud
// project, every request going through the host.
const DESK = { username: 'desk-editor', password: 'desk-password' };

/** A cloud project of the account named "Desk plan" (the sample, or `project`), saved from this process. */
async function seedProject(project: ProjectDocument = createSampleProject()): Promise<{ id: string; userId: string }> {
  const original = globalThis.fetch;
  globalThis.fetch = serviceFetch(service);
  try {
    const { firstLogin: _, ...session } = await cloudLogin(DESK.username, DESK.password);
    const saved = await saveCloudProject(session, { ...project, name: 'Desk plan' });
    return { id: saved.id, userId: session.user.id };
  } finally {
    globalThis.fetch = original;
  }
}

const requested = (method: string, path: string) => () =>
  service.requests().find((request) => request.method === method && request.path === path) ?? undefined;

/**
 * Keys for the window: sent to it directly, or, under a window manager, typed
 * into it once it is the active window (the manager decides where input goes).
 */
function keyboard(window: string, managed = false) {
  const target = managed ? [] : ['--window', window];
  return {
    async activate() {
      if (managed) await xdotool('windowactivate', '--sync', window);
    },
    key: (key: string) => xdotool('key', ...target, key),
    type: (text: string) => xdotool('type', ...target, '--delay', '20', text),
  };
}

/** Signs in from the account button as DESK, with the keyboard, and opens the first of the account's cloud projects. */
async function signInAndOpen(window: string, id: string, keys = keyboard(window)): Promise<void> {
  await keys.activate();
  // The header's controls in order: file menu, language, account button.
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  for (const key of ['Tab', 'Tab', 'Tab', 'Return']) await keys.key(key);
  await pause(500);
  await keys.type(DESK.username);
  await keys.key('Tab');
  await keys.type(DESK.password);
  await keys.key('Return');
  // Signing in reads the saved library; then the account button has the focus again.
  await waitFor(requested('GET', '/api/library/saved'), 'the saved library read at sign-in');
  await pause(500);

  // Account menu: Manage, Cloud project, Sign out.
  for (const key of ['Down', 'Down', 'Return']) {
    await keys.key(key);
    await pause(200);
  }
  await waitFor(requested('GET', '/api/projects'), 'the list of cloud projects');
  await pause(500);
  // The list has the focus; its first project's Open button follows it.
  await keys.key('Tab');
  await keys.key('Return');
  await waitFor(requested('GET', `/api/projects/${id}`), 'the cloud project opened');
}

/** The open is done once automation sees the cloud project. */
async function whenDeskPlanOpen(driver: ReturnType<typeof automationDriver>): Promise<void> {
  for (let tries = 0; ; tries++) {
    const status = (await driver.send(plan({ op: 'project.status' }))) as { ok: boolean; results?: { value: { name: string } }[] };
    if (status.ok && status.results?.[0].value.name === 'Desk plan') return;
    if (tries > 100) throw new Error(`the cloud project did not open: ${JSON.stringify(status)}`);
    await pause(200);
  }
}

/** The telemetry events the editor in `home` left queued. */
function queuedEvents(home: string): { name: string; attributes?: unknown }[] {
  const folder = join(home, '.local/share/com.kelvaris.editor/telemetry/desktop/events');
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .filter((name) => name.endsWith('.json'))
    .map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')));
}

const serviceEnv = () => ({ KELVARIS_TEST_SERVICE_PORT: String(service.port), KELVARIS_TEST_CA: service.caFile });

it('signs in from the account button and opens a cloud project through the host', async () => {
  service.addUsers([DESK]);
  const { id, userId } = await seedProject();
  service.clearRequests();
  editor = await launchEditor([], serviceEnv(), TEST_VARIANT);
  const home = editor.home;
  const window = await findMainWindow();
  await waitFor(() => localStorageOf(home).get('kelvaris.wire-arrow'), 'the front end to start');
  await signInAndOpen(window, id);

  const open = requested('GET', `/api/projects/${id}`)()!;
  expect(open.headers.authorization).toMatch(/^Bearer [0-9a-f]{64}$/);
  // On the desktop the opened cloud project joins the account's recent list.
  const key = cloudRecentKey({ server: services.cloud, user: { id: userId } });
  const recent = await waitFor(() => localStorageOf(home).get(key), 'the recent cloud project');
  expect(JSON.parse(recent)).toEqual([expect.objectContaining({ kind: 'cloud', target: id, name: 'Desk plan' })]);
  // The session itself is never stored.
  const stored = [...localStorageOf(home).entries()].map(([name, value]) => `${name}=${value}`).join('\n');
  expect(stored).not.toMatch(/[0-9a-f]{64}/);
  expect(stored).not.toContain(DESK.password);
});

// Closing the window with a cloud project open: no draft keeps its work, so
// the editor asks while it is unsaved, and a save under way is finished first.
describe('closing the window with a cloud project open', () => {
  useWindowManager();
  beforeEach(() => service.reset());

  /** An editor signed in as DESK with its cloud project (the sample, or `project`) open, and the automation driver. */
  async function withCloudProject(project?: ProjectDocument) {
    service.addUsers([DESK]);
    const { id } = await seedProject(project);
    editor = await launchEditor([], serviceEnv(), TEST_VARIANT);
    const window = await findMainWindow();
    await waitFor(() => localStorageOf(editor!.home).get('kelvaris.wire-arrow'), 'the front end to start');
    const keys = keyboard(window, true);
    await signInAndOpen(window, id, keys);
    const driver = automationDriver(editor.automation);
    await whenDeskPlanOpen(driver);
    const edit = (nodeId: string) => driver.send(plan({ op: 'node.create', id: nodeId, title: nodeId, at: { x: 100, y: 100 } }));
    return { id, window, keys, driver, edit, editor };
  }

  const running = (running: Editor) => running.process.exitCode === null && running.process.signalCode === null;
  const exitedWithin = (running: Editor, ms: number) => Promise.race([running.exited, pause(ms).then(() => 'still running')]);

  /** Closes the window; well past the host's limit it stays, as the editor's confirmation waits for the user. */
  async function closeAsked(open: Editor, window: string): Promise<void> {
    await closeWindow(window);
    await pause(4000);
    expect(running(open)).toBe(true);
  }

  /** A later close asks again; Continue (after Cancel, which has the focus) ends the process. */
  async function closeContinued(open: Editor, window: string, keys: ReturnType<typeof keyboard>): Promise<void> {
    await closeAsked(open, window);
    await keys.activate();
    await keys.key('Tab');
    await keys.key('Return');
    expect(await exitedWithin(open, 20_000)).toBe(0);
  }

  it('asks before an unsaved cloud project is lost: Cancel keeps the window and the edit, Continue closes', async () => {
    const { window, keys, driver, edit, editor: open } = await withCloudProject();
    expect(await edit('kept')).toMatchObject({ ok: true });
    await closeAsked(open, window);
    expect(await driver.send(plan({ op: 'project.status' }))).toMatchObject({ ok: false, code: 'APP_BUSY' });

    await keys.activate();
    await keys.key('Escape');
    const exported = (await driver.send(plan({ op: 'project.export' }))) as { ok: boolean; results: { value: { nodes: { id: string }[] } }[] };
    expect(exported.ok).toBe(true);
    expect(exported.results[0].value.nodes.map((node) => node.id)).toContain('kept');
    expect(running(open)).toBe(true);
    // The window stays, and so do its file dialogs: Save as (local, the focused answer) shows the chooser.
    await keys.key('ctrl+shift+s');
    await pause(500);
    await keys.key('Return');
    const chooser = await findWindow('^Save as local project$');
    await xdotool('windowactivate', '--sync', chooser);
    await xdotool('key', 'Escape');
    await pause(500);
    await closeContinued(open, window, keys);
  });

  // One node where the view starts, as a new project with a node made at (100, 100) shows it.
  const oneNode = (): ProjectDocument => ({
    ...createEmptyProject(),
    nodes: [createTaskNode('named', { ...DEFAULT_CUSTOM_NODE, title: 'Before' }, { x: 100, y: 100 })],
    viewport: { x: 0, y: 0, zoom: 1 },
  });
  type Exported = { ok: boolean; results: { value: { title?: string; nodes: { id: string; data: { title: string } }[] } }[] };

  it.each([
    ['a node title', '396', '228', (project: Exported['results'][0]['value']) => project.nodes.find((node) => node.id === 'named')?.data.title],
    ['the canvas tab name', '290', '82', (project: Exported['results'][0]['value']) => project.title],
  ])('asks before %s still being typed into a saved cloud project is lost: Cancel keeps the window and the text, Continue closes', async (_what, x, y, typed) => {
    const { window, keys, driver, editor: open } = await withCloudProject(oneNode());
    await keys.activate();
    await xdotool('mousemove', '--window', window, x, y, 'click', '--repeat', '2', '--delay', '80', '1');
    await pause(300);
    // The editor selects the old text: typing replaces it. No Enter follows.
    await keys.type('Typed');
    // Keys reach the page through the web process; a busy machine can hold the last for a while.
    await pause(1000);
    await closeAsked(open, window);

    await keys.activate();
    await keys.key('Escape');
    const exported = (await driver.send(plan({ op: 'project.export' }))) as Exported;
    expect(exported.ok).toBe(true);
    expect(typed(exported.results[0].value)).toBe('Typed');
    expect(running(open)).toBe(true);
    await closeContinued(open, window, keys);
  });

  it('closes a saved cloud project without a question', async () => {
    const { window, editor: open } = await withCloudProject();
    await closeWindow(window);
    expect(await exitedWithin(open, 20_000)).toBe(0);
  });

  it('finishes a cloud save under way before it closes, and then asks nothing', async () => {
    const { id, window, driver, edit, editor: open } = await withCloudProject();
    expect(await edit('saved')).toMatchObject({ ok: true });
    // The service holds its answer back beyond the host's limit.
    const path = `/api/projects/${id}`;
    service.script({ method: 'PUT', path, reply: { headDelayMs: 4000, json: { id, name: 'Desk plan', revision: 2, updatedAt: 1_800_000_000 } } });
    driver.drop({ file: { op: 'save' } });
    const sent = await waitFor(requested('PUT', path), 'the cloud save sent');
    expect(sent.body).toContain('"saved"');
    await closeWindow(window);
    expect(await exitedWithin(open, 30_000)).toBe(0);
    // The page had the answer before it went: the save's success is among its events, queued or uploaded.
    const saves = [...queuedEvents(open.home), ...service.events()].filter(
      (event) => event.name === 'operation' && (event.attributes as Record<string, unknown>)?.operation === 'project.save',
    );
    expect(saves.map((event) => (event.attributes as Record<string, unknown>).outcome)).toEqual(['success']);
  });
});

// The draft left by the last session is all that keeps its unsaved work while
// a cloud project is open: a local Save as of the cloud project would make it
// the local project that the draft keeps from then on.
describe('the unsaved draft of the last session beside a cloud project', () => {
  useWindowManager();
  beforeEach(() => service.reset());
  let home: string | undefined;
  afterEach(() => {
    if (home) rmSync(home, { recursive: true, force: true });
    home = undefined;
  });

  const DRAFT_KEY = 'kelvaris.workspace.v1';
  const draftOf = (folder: string) => localStorageOf(folder).get(DRAFT_KEY);
  const draftName = (folder: string) => {
    const draft = draftOf(folder);
    return draft ? (JSON.parse(JSON.parse(draft).contents) as { name: string }).name : undefined;
  };
  /** Whether a window with the title is shown now, without waiting for one. */
  const shownNow = (title: string) => xdotool('search', '--onlyvisible', '--name', title).then(
    () => true,
    () => false,
  );

  it('asks before Save as > Local of a cloud project opened at the next start replaces it; Cancel saves nothing, Continue saves', async () => {
    service.addUsers([DESK]);
    const { id } = await seedProject();
    home = mkdtempSync(join(tmpdir(), 'kelvaris-home-'));
    const first = (editor = startEditor([], serviceEnv(), TEST_VARIANT, home));
    await first.ready();
    const firstDriver = automationDriver(first.automation);
    expect(await firstDriver.send(plan({ op: 'project.new', name: 'Precious' }))).toMatchObject({ ok: true });
    expect(await firstDriver.send(plan({ op: 'node.create', id: 'work', title: 'Work', at: { x: 100, y: 100 } }))).toMatchObject({ ok: true });
    await pause(1000);
    expect(await closeEditor(first)).toBe(0);
    rmSync(first.automation, { recursive: true, force: true });
    editor = undefined;
    const stored = draftOf(home);
    expect(JSON.parse(stored ?? '{}')).toMatchObject({ dirty: true });

    // The next start opens no project; a cloud project is opened without a question, as it leaves the draft alone.
    const next = (editor = startEditor([], serviceEnv(), TEST_VARIANT, home));
    await next.ready();
    const window = await findMainWindow();
    const keys = keyboard(window, true);
    await signInAndOpen(window, id, keys);
    await whenDeskPlanOpen(automationDriver(next.automation));

    // Save as, local (the chooser's focused answer).
    const saveAsLocal = async () => {
      await keys.activate();
      await keys.key('ctrl+shift+s');
      await pause(500);
      await keys.key('Return');
      await pause(1500);
    };
    await saveAsLocal();
    // Cancel has the focus. Without the question the save dialog would be open by now.
    await keys.key('Return');
    await pause(1500);
    expect(await shownNow('^Save as local project$')).toBe(false);
    expect(draftOf(home)).toBe(stored);

    await saveAsLocal();
    await keys.key('Tab');
    await keys.key('Return');
    const path = join(home, 'Desk plan.kelvaris');
    await answerDialog('Save as local project', ['ctrl+a'], path);
    await waitFor(() => (existsSync(path) ? true : undefined), 'the project saved');
    await waitFor(() => (draftName(home!) === 'Desk plan' ? true : undefined), 'the saved project in the draft');
  });
});
