import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { chromiumSwitches } from '../../../tests/cloud-service/chromium.mjs';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { browserSession, openPage } from './harness';

// The cloud client in Chromium: fetch goes to the program's fixed service URL,
// which the browser resolves to the test service.
let service: CloudService;
beforeAll(async () => {
  service = await startCloudService();
});
afterAll(() => service.close());
beforeEach(() => service.reset());

const session = browserSession(resolve(__dirname, '../../dist-test'), () => chromiumSwitches(service));

async function cloudPage(): Promise<Page> {
  const { page } = await openPage(session.browser, `${session.site.url}cloud.html`);
  await page.waitForSelector('#status:text("ready")');
  return page;
}

describe('the cloud client in a browser', () => {
  it('signs in, saves, lists, opens and deletes a project through the fixed service URL', async () => {
    const page = await cloudPage();
    const seen = await page.evaluate(async () => {
      const cloud = window.kelvarisCloud;
      const { firstLogin, ...signedIn } = await cloud.cloudLogin('admin', 'admin-password');
      const saved = await cloud.saveCloudProject(signedIn, { ...cloud.createSampleProject(), name: 'In the browser' });
      const listed = await cloud.listCloudProjects(signedIn);
      const opened = await cloud.openCloudProject(signedIn, saved.id);
      await cloud.deleteCloudProject(signedIn, saved);
      return { server: signedIn.server, url: cloud.CLOUD_SERVICE_URL, firstLogin, listed, opened: opened.document.name, after: await cloud.listCloudProjects(signedIn) };
    });
    expect(seen).toMatchObject({ firstLogin: true, listed: [{ name: 'In the browser', revision: 1 }], opened: 'In the browser', after: [] });
    expect(seen.server).toBe(seen.url);
    const login = service.requests().find((request) => request.path === '/api/login');
    expect(login?.headers.host).toBe(new URL(seen.url).hostname);
    expect(login?.headers['content-type']).toBe('application/json');
    expect(login?.headers.cookie).toBeUndefined();
  });

  it('answers statuses as replies, with Retry-After, and sends no empty token or missing body headers', async () => {
    service.script({ path: '/api/busy', reply: { status: 503, headers: { 'Retry-After': '120' }, text: 'later' } });
    const page = await cloudPage();
    const reply = await page.evaluate(() => window.kelvarisCloud.sendServiceRequest('login', '/api/busy', 'DELETE', undefined, ''));
    expect(reply).toEqual({ status: 503, body: 'later', retryAfter: '120' });
    const [sent] = service.requests();
    expect(sent.headers.authorization).toBeUndefined();
    expect(sent.headers['content-type']).toBeUndefined();
  });

  it.each([
    ['a redirect, which a browser does not follow', { status: 302, headers: { Location: '/api/projects' } }, 'SERVER_UNREACHABLE', null],
    ['a dropped connection', { drop: 'before-head' as const }, 'SERVER_UNREACHABLE', null],
    ['an HTML 502', { status: 502, text: '<h1>Bad gateway</h1>' }, 'HTTP_ERROR', 502],
    ['an error body', { status: 403, json: { code: 'FORBIDDEN', message: '此操作需要管理员权限。' } }, 'FORBIDDEN', 403],
  ])('turns %s into its CloudError', async (_case, reply, code, status) => {
    // Chromium retries a request whose connection dropped, so the answer is armed more than once.
    service.script({ path: '/api/session', reply, times: 3 });
    const page = await cloudPage();
    const error = await page.evaluate(async () => {
      const cloud = window.kelvarisCloud;
      const fake = { server: cloud.CLOUD_SERVICE_URL, token: 'a'.repeat(64), user: { id: '00000000-0000-0000-0000-000000000000', username: 'x', role: 'user' as const, maxProjects: null, maxStorageBytes: null, active: true, createdAt: null, loginLockedUntil: null, expiresAt: null } };
      return cloud.fetchCloudSession(fake).then(
        () => null,
        (failure: { code: string; status?: number; message: string }) => ({ code: failure.code, status: failure.status ?? null, message: failure.message }),
      );
    });
    expect(error).toMatchObject({ code, status });
    if (code === 'SERVER_UNREACHABLE') expect(error?.message).toMatch(/^Unable to reach https:\/\//);
  });

  it('refuses a path that leaves /api/ before anything is sent', async () => {
    const page = await cloudPage();
    const message = await page.evaluate(() =>
      window.kelvarisCloud.sendServiceRequest('login', '/api/%2E%2E/control/reset', 'POST').then(
        () => 'sent',
        (error: Error) => error.message,
      ),
    );
    expect(message).toBe('INVALID_ROUTE');
    expect(service.requests()).toEqual([]);
  });
});
