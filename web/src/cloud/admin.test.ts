import { beforeEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import {
  createCloudUser,
  createCloudUsers,
  deleteCloudUser,
  fetchLoginHistory,
  fetchUserDirectory,
  readIpAllowlist,
  updateCloudUser,
  updateCloudUsers,
  writeIpAllowlist,
  type BatchCloudUser,
} from './admin';
import { cloudLogin } from './session';
import { rejection, useCloudService } from './service.testing';

const cloud = useCloudService();

beforeEach(() => setLanguage('en'));

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const batchUser = (n: number): BatchCloudUser => ({ username: `user${n}`, password: `password-${n}`, maxProjects: null, maxStorageBytes: null });
const reply = (n: number) => ({ id: uuid(n), username: `user${n}`, role: 'user' });

describe('fetchUserDirectory', () => {
  it('answers every account with the server clock and zone', async () => {
    const session = await cloud.signIn();
    cloud.service.addUsers([{ username: 'ann', password: 'ann-password' }]);
    const directory = await fetchUserDirectory(session);
    expect(directory.users.map((user) => user.username).sort()).toEqual(['admin', 'ann']);
    expect(directory).toMatchObject({ timeZone: 'UTC', serverTime: expect.any(Number) });
  });

  it("passes a regular user's refusal on, and refuses a directory without a zone", async () => {
    const user = await cloud.userSession({ username: 'ann', password: 'ann-password' });
    expect((await rejection(fetchUserDirectory(user))).code).toBe('FORBIDDEN');
    const admin = await cloud.signIn();
    cloud.service.script({ path: '/api/admin/users/directory', reply: { json: { users: [], serverTime: 1 } } });
    expect((await rejection(fetchUserDirectory(admin))).code).toBe('INVALID_RESPONSE');
  });
});

describe('createCloudUser', () => {
  it('creates an account, sending null limits as no limit and leaving undefined keys out', async () => {
    const session = await cloud.signIn();
    const user = await createCloudUser(session, { username: 'ann', password: 'ann-password', maxProjects: 3, maxStorageBytes: null });
    expect(user).toMatchObject({ username: 'ann', role: 'user', maxProjects: 3, maxStorageBytes: null, active: true, usedStorageBytes: 0 });
    expect(cloud.service.requests().at(-1)?.body).toBe('{"username":"ann","password":"ann-password","maxProjects":3,"maxStorageBytes":null}');
    const error = await rejection(createCloudUser(session, { username: 'ann', password: 'ann-password', maxProjects: null, maxStorageBytes: null }));
    expect([error.code, error.status, error.message]).toEqual(['USERNAME_EXISTS', 409, '用户名已存在。']);
  });
});

describe('createCloudUsers', () => {
  it('creates a batch and reports the refused rows by index', async () => {
    const session = await cloud.signIn();
    const result = await createCloudUsers(session, [batchUser(1), { ...batchUser(2), password: 'short' }, batchUser(3)]);
    expect(result.users.map((user) => user.username)).toEqual(['user1', 'user3']);
    expect(result.errors).toEqual([{ index: 1, code: 'INVALID_PASSWORD', message: '密码至少需要 8 个字符，最多 1024 字节。' }]);
  });

  it('refuses more than 100 users without sending anything', async () => {
    const session = await cloud.signIn();
    cloud.service.clearRequests();
    const error = await rejection(createCloudUsers(session, Array.from({ length: 101 }, (_, n) => batchUser(n))));
    expect([error.code, error.message]).toEqual(['INVALID_INPUT', '每批可添加 1 至 100 个用户。']);
    expect(cloud.service.requests()).toEqual([]);
  });

  it.each([
    ['two errors at one index', [reply(1)], [1, 1], false],
    ['too few answers', [reply(1)], [1], false],
    ['too many answers', [reply(1), reply(2), reply(3)], [0], false],
    ['an index past the request', [reply(1), reply(2)], [3], false],
    ['one user and errors at 0 and 2', [reply(1)], [0, 2], true],
  ])('for 3 requested users, a reply with %s is accepted: %s', async (_case, users, indexes, accepted) => {
    const session = await cloud.signIn();
    const errors = indexes.map((index) => ({ index, code: 'X', message: 'x' }));
    cloud.service.script({ path: '/api/admin/users/batch', reply: { json: { users, errors } } });
    const call = createCloudUsers(session, [batchUser(1), batchUser(2), batchUser(3)]);
    if (accepted) await expect(call).resolves.toMatchObject({ errors });
    else expect((await rejection(call)).code).toBe('INVALID_RESPONSE');
  });
});

describe('updateCloudUser', () => {
  it('changes an account and passes the refusal of a self-demotion on', async () => {
    const session = await cloud.signIn();
    const [ann] = cloud.service.addUsers([{ username: 'ann', password: 'ann-password' }]);
    const changed = await updateCloudUser(session, ann.id, { maxProjects: 5, role: 'admin', expiresAt: undefined });
    expect(changed).toMatchObject({ id: ann.id, maxProjects: 5, role: 'admin' });
    expect(cloud.service.requests().at(-1)).toMatchObject({ method: 'PUT', path: `/api/admin/users/${ann.id}`, body: '{"maxProjects":5,"role":"admin"}' });
    const error = await rejection(updateCloudUser(session, session.user.id, { role: 'user' }));
    expect([error.code, error.message]).toEqual(['OWN_ROLE', '管理员不能取消自己的管理员权限。']);
  });

  it('ends the account’s sessions when its password changes', async () => {
    const admin = await cloud.signIn();
    const ann = await cloud.userSession({ username: 'ann', password: 'ann-password' });
    await updateCloudUser(admin, ann.user.id, { password: 'new-password' });
    expect((await rejection(updateCloudUsers(ann, [ann.user.id], { active: true }))).code).toBe('UNAUTHORIZED');
    await expect(cloudLogin('ann', 'new-password')).resolves.toMatchObject({ user: { id: ann.user.id } });
  });
});

describe('updateCloudUsers', () => {
  it('sets the active state or the allow-list of several accounts', async () => {
    const session = await cloud.signIn();
    const ids = cloud.service.addUsers([1, 2].map((n) => ({ username: `user${n}`, password: `password-${n}` }))).map((user) => user.id);
    const disabled = await updateCloudUsers(session, ids, { active: false });
    expect(disabled.map((user) => user.active)).toEqual([false, false]);
    expect(JSON.parse(cloud.service.requests().at(-1)?.body ?? '')).toEqual({ userIds: ids, active: false });
    await updateCloudUsers(session, ids, { ipAllowlist: ['10.0.0.1', '::1'] });
    await expect(readIpAllowlist(session, ids[1])).resolves.toEqual(['10.0.0.1', '::1']);
    const error = await rejection(updateCloudUsers(session, [session.user.id], { active: false }));
    expect(error.code).toBe('OWN_ACCOUNT');
  });

  it('refuses a reply that is not a list of accounts', async () => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/admin/users/batch-settings', reply: { json: { users: [] } } });
    expect((await rejection(updateCloudUsers(session, [uuid(1)], { active: true }))).code).toBe('INVALID_RESPONSE');
  });
});

describe('deleteCloudUser', () => {
  it('deletes another account, not the own one', async () => {
    const session = await cloud.signIn();
    const [ann] = cloud.service.addUsers([{ username: 'ann', password: 'ann-password' }]);
    await expect(deleteCloudUser(session, ann.id)).resolves.toBeUndefined();
    expect((await rejection(deleteCloudUser(session, ann.id))).code).toBe('USER_NOT_FOUND');
    expect((await rejection(deleteCloudUser(session, session.user.id))).code).toBe('OWN_ACCOUNT');
  });
});

describe('readIpAllowlist and writeIpAllowlist', () => {
  it('writes and reads back the own allow-list and passes the limit on', async () => {
    const session = await cloud.userSession({ username: 'ann', password: 'ann-password' });
    await expect(readIpAllowlist(session, session.user.id)).resolves.toEqual([]);
    await writeIpAllowlist(session, session.user.id, ['192.0.2.7']);
    await expect(readIpAllowlist(session, session.user.id)).resolves.toEqual(['192.0.2.7']);
    expect(cloud.service.requests().at(-2)?.path).toBe(`/api/users/${session.user.id}/ip-allowlist`);
    const many = Array.from({ length: 65 }, (_, n) => `10.0.0.${n}`);
    const error = await rejection(writeIpAllowlist(session, session.user.id, many));
    expect([error.code, error.message]).toEqual(['TOO_MANY_IPS', '每个账号最多可以设置 64 个白名单 IP。']);
  });

  it('refuses a reply without its list', async () => {
    const session = await cloud.signIn();
    cloud.service.script({ path: `/api/users/${uuid(1)}/ip-allowlist`, reply: { json: { ips: [1] } } });
    expect((await rejection(readIpAllowlist(session, uuid(1)))).code).toBe('INVALID_RESPONSE');
  });
});

describe('fetchLoginHistory', () => {
  it('builds the query from the defined keys in their order', async () => {
    const session = await cloud.signIn();
    await fetchLoginHistory(session, {});
    await fetchLoginHistory(session, { username: 'a b', ip: undefined, result: 'success', from: 10, pageSize: 50 });
    expect(cloud.service.requests().slice(-2).map((request) => request.path)).toEqual([
      '/api/login-history?',
      '/api/login-history?username=a+b&result=success&from=10&pageSize=50',
    ]);
  });

  it('pages backwards through the sign-ins', async () => {
    const session = await cloud.signIn();
    await rejection(cloudLogin('admin', 'wrong-password'));
    await cloud.signIn();
    const first = await fetchLoginHistory(session, { pageSize: 2 });
    expect(first.entries.map((entry) => entry.result)).toEqual(['success', 'invalid_credentials']);
    expect(first.nextBefore).toBe(first.entries[1].id);
    const second = await fetchLoginHistory(session, { pageSize: 2, before: first.nextBefore ?? undefined });
    expect(second).toMatchObject({ entries: [{ result: 'success', username: 'admin', ip: '127.0.0.1' }], nextBefore: null, timeZone: 'UTC' });
  });

  it('reads an entry with the reason "expired" as an expired sign-in', async () => {
    const session = await cloud.signIn();
    const entry = { id: 3, username: 'ann', ip: '::1', occurredAt: 5, result: 'locked', reason: 'expired' };
    cloud.service.script({ path: '/api/login-history', reply: { json: { entries: [entry], nextBefore: null } } });
    const page = await fetchLoginHistory(session, {});
    expect(page).toEqual({ entries: [{ id: 3, username: 'ann', ip: '::1', occurredAt: 5, result: 'expired' }], nextBefore: null, timeZone: 'UTC' });
  });

  it.each([
    ['no nextBefore', { entries: [] }],
    ['an unknown result', { entries: [{ id: 1, username: 'a', ip: 'x', occurredAt: 1, result: 'maybe' }], nextBefore: null }],
    ['another reason', { entries: [{ id: 1, username: 'a', ip: 'x', occurredAt: 1, result: 'locked', reason: 'other' }], nextBefore: null }],
    ['a nextBefore of 0', { entries: [], nextBefore: 0 }],
  ])('refuses a page with %s', async (_case, json) => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/login-history', reply: { json } });
    expect((await rejection(fetchLoginHistory(session, {}))).code).toBe('INVALID_RESPONSE');
  });

  it("passes the server's refusal of a page size on", async () => {
    const session = await cloud.signIn();
    const error = await rejection(fetchLoginHistory(session, { pageSize: 500 }));
    expect([error.code, error.message]).toEqual(['INVALID_PAGE_SIZE', '每页登录日志数量须在 1 到 200 之间。']);
  });
});
