import { readFileSync } from 'node:fs';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import services from '../../../config/services.json';
import { serviceFetch } from '../../../tests/cloud-service/fetch.mjs';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { cloudLogin, saveCloudProject } from '../../src/cloud';
import { cloudRecentKey } from '../../src/files/recentProjects';
import { createSampleProject } from '../../src/files/sample';
import { EXECUTABLE, findMainWindow, launchEditor, localStorageOf, pause, startEditor, TEST_VARIANT, waitFor, xdotool, type Editor } from './harness';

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

/** A cloud project of the account, saved from this process. */
async function seedProject(): Promise<{ id: string; userId: string }> {
  const original = globalThis.fetch;
  globalThis.fetch = serviceFetch(service);
  try {
    const { firstLogin: _, ...session } = await cloudLogin(DESK.username, DESK.password);
    const saved = await saveCloudProject(session, { ...createSampleProject(), name: 'Desk plan' });
    return { id: saved.id, userId: session.user.id };
  } finally {
    globalThis.fetch = original;
  }
}

const requested = (method: string, path: string) => () =>
  service.requests().find((request) => request.method === method && request.path === path) ?? undefined;

it('signs in from the account button and opens a cloud project through the host', async () => {
  service.addUsers([DESK]);
  const { id, userId } = await seedProject();
  service.clearRequests();
  editor = await launchEditor([], { KELVARIS_TEST_SERVICE_PORT: String(service.port), KELVARIS_TEST_CA: service.caFile }, TEST_VARIANT);
  const home = editor.home;
  const window = await findMainWindow();
  await waitFor(() => localStorageOf(home).get('kelvaris.wire-arrow'), 'the front end to start');

  // The header's controls in order: file menu, language, account button.
  await xdotool('mousemove', '--window', window, '700', '500', 'click', '1');
  for (const key of ['Tab', 'Tab', 'Tab', 'Return']) await xdotool('key', '--window', window, key);
  await pause(500);
  await xdotool('type', '--window', window, '--delay', '20', DESK.username);
  await xdotool('key', '--window', window, 'Tab');
  await xdotool('type', '--window', window, '--delay', '20', DESK.password);
  await xdotool('key', '--window', window, 'Return');
  // Signing in reads the saved library; then the account button has the focus again.
  await waitFor(requested('GET', '/api/library/saved'), 'the saved library read at sign-in');
  await pause(500);

  // Account menu: Manage, Cloud project, Sign out.
  for (const key of ['Down', 'Down', 'Return']) {
    await xdotool('key', '--window', window, key);
    await pause(200);
  }
  await waitFor(requested('GET', '/api/projects'), 'the list of cloud projects');
  await pause(500);
  // The list has the focus; its first project's Open button follows it.
  await xdotool('key', '--window', window, 'Tab');
  await xdotool('key', '--window', window, 'Return');

  const open = await waitFor(requested('GET', `/api/projects/${id}`), 'the cloud project opened');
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
