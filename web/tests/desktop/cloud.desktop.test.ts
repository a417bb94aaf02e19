import { readFileSync } from 'node:fs';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import services from '../../../config/services.json';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { EXECUTABLE, localStorageOf, startEditor, TEST_VARIANT, waitFor, type Editor } from './harness';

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
  const text = await waitFor(() => localStorageOf(home).get('kelvaris.test.cloud'), 'the sign-in result', 45_000);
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
