import { beforeEach, describe, expect, it } from 'vitest';
import { CLOUD_SERVICE_URL } from '../host';
import { setLanguage } from '../i18n';
import { changeCloudPassword, cloudLogin, cloudLogout, fetchCloudSession } from './session';
import { ADMIN, rejection, useCloudService } from './service.testing';

const cloud = useCloudService();

beforeEach(() => setLanguage('en'));

const USER_ID = '0b5a2f4e-1c3d-4e5f-8a9b-0c1d2e3f4a5b';
const TOKEN = 'a'.repeat(64);
const user = (extra: Record<string, unknown> = {}) => ({ id: USER_ID, username: 'ann', role: 'user', ...extra });

describe('cloudLogin', () => {
  it('answers a session of the cloud service and tells a first sign-in apart', async () => {
    const first = await cloudLogin(ADMIN.username, ADMIN.password);
    expect(first).toMatchObject({ server: CLOUD_SERVICE_URL, firstLogin: true, user: { username: 'admin', role: 'admin' } });
    expect(first.token).toMatch(/^[0-9a-f]{64}$/);
    expect((await cloudLogin(ADMIN.username, ADMIN.password)).firstLogin).toBe(false);
    const [request] = cloud.service.requests();
    expect(request).toMatchObject({ method: 'POST', path: '/api/login' });
    expect(request.headers.authorization).toBeUndefined();
    expect(cloud.telemetry.operation.mock.calls[0].slice(0, 2)).toEqual(['login', 'success']);
  });

  it.each([
    ['a wrong password', { username: 'ann', password: 'right-password' }, 'wrong-password', 'INVALID_CREDENTIALS', 401],
    ['a disabled account', { username: 'ann', password: 'right-password', active: false }, 'right-password', 'ACCOUNT_DISABLED', 403],
    ['an expired account', { username: 'ann', password: 'right-password', expiresAt: 1 }, 'right-password', 'ACCOUNT_EXPIRED', 403],
    ['a locked account', { username: 'ann', password: 'right-password', loginLockedUntil: 2 ** 40 }, 'right-password', 'ACCOUNT_LOCKED', 423],
  ])("passes the server's refusal of %s on", async (_case, fields, password, code, status) => {
    cloud.service.addUsers([fields]);
    const error = await rejection(cloudLogin('ann', password));
    expect([error.code, error.status]).toEqual([code, status]);
  });

  it.each([
    ['upper-case digits', { user: user(), token: 'A'.repeat(64) }],
    ['63 digits', { user: user(), token: 'a'.repeat(63) }],
    ['no user', { token: TOKEN }],
    ['a user id that is no UUID', { user: user({ id: 'ann' }), token: TOKEN }],
    ['an expiry past the year 9999', { user: user({ expiresAt: 253402300800 }), token: TOKEN }],
    ['a project limit above 2^32 - 1', { user: user({ maxProjects: 4294967296 }), token: TOKEN }],
  ])('refuses a reply with %s', async (_case, json) => {
    cloud.service.script({ path: '/api/login', reply: { json } });
    expect((await rejection(cloudLogin('ann', 'whatever1'))).code).toBe('INVALID_RESPONSE');
  });

  it('reads a sparse user with its defaults', async () => {
    cloud.service.script({ path: '/api/login', reply: { json: { user: user({ extra: 1 }), token: TOKEN } } });
    const session = await cloudLogin('ann', 'whatever1');
    expect(session).toEqual({
      server: CLOUD_SERVICE_URL,
      token: TOKEN,
      firstLogin: false,
      user: { ...user(), maxProjects: null, maxStorageBytes: null, active: true, createdAt: null, loginLockedUntil: null, expiresAt: null },
    });
    expect('usedStorageBytes' in session.user).toBe(false);
  });
});

describe('fetchCloudSession', () => {
  it("answers the session's account with the server's time zone", async () => {
    const session = await cloud.signIn();
    await expect(fetchCloudSession(session)).resolves.toMatchObject({ id: session.user.id, username: 'admin', timeZone: 'UTC', usedStorageBytes: 0 });
  });

  it('defaults the time zone and refuses a reply of the wrong shape', async () => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/session', reply: { json: user() } });
    await expect(fetchCloudSession(session)).resolves.toMatchObject({ timeZone: 'UTC', active: true });
    cloud.service.script({ path: '/api/session', reply: { json: user({ role: 'owner' }) } });
    expect((await rejection(fetchCloudSession(session))).code).toBe('INVALID_RESPONSE');
  });

  it('fails with the server’s code once the token is no longer valid', async () => {
    const session = await cloud.signIn();
    await cloudLogout(session);
    const error = await rejection(fetchCloudSession(session));
    expect([error.code, error.status]).toEqual(['UNAUTHORIZED', 401]);
  });
});

describe('changeCloudPassword', () => {
  it('renews the session: the new token works and the old one does not', async () => {
    const old = await cloud.userSession({ username: 'ann', password: 'first-password' });
    const renewed = await changeCloudPassword(old, 'first-password', 'second-password');
    expect(renewed).toMatchObject({ server: old.server, user: { id: old.user.id } });
    expect(renewed.token).not.toBe(old.token);
    await expect(fetchCloudSession(renewed)).resolves.toMatchObject({ username: 'ann' });
    expect((await rejection(fetchCloudSession(old))).code).toBe('UNAUTHORIZED');
    expect(cloud.service.requests().find((r) => r.path === '/api/session/password')?.body).toBe(
      '{"currentPassword":"first-password","newPassword":"second-password"}',
    );
  });

  it("passes a wrong current password's refusal on", async () => {
    const session = await cloud.userSession({ username: 'ann', password: 'first-password' });
    const error = await rejection(changeCloudPassword(session, 'not-it-at-all', 'second-password'));
    expect([error.code, error.message]).toEqual(['INVALID_PASSWORD', '当前密码不正确。']);
  });

  it('refuses an answer for another account', async () => {
    const session = await cloud.userSession({ username: 'ann', password: 'first-password' });
    cloud.service.script({ path: '/api/session/password', reply: { json: { user: user(), token: TOKEN } } });
    const error = await rejection(changeCloudPassword(session, 'first-password', 'second-password'));
    expect([error.code, error.message]).toEqual(['INVALID_RESPONSE', 'The server returned an incompatible response.']);
  });
});

describe('cloudLogout', () => {
  it('ends the session on the server and ignores the reply body', async () => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/session', method: 'DELETE', reply: { status: 200, text: 'bye' } });
    await expect(cloudLogout(session)).resolves.toBeUndefined();
    await expect(cloudLogout(session)).resolves.toBeUndefined();
    expect((await rejection(fetchCloudSession(session))).code).toBe('UNAUTHORIZED');
    expect(cloud.telemetry.operation.mock.calls.map(([name]) => name)).toEqual(['login', 'logout', 'logout', 'session']);
  });
});
