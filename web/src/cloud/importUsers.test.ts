import { describe, expect, it } from 'vitest';
import { importUsers, type ImportRow } from './importUsers';
import { useCloudService } from './service.testing';

const cloud = useCloudService();

// Line numbers as in a pasted text with a header line first.
const rows = (count: number): ImportRow[] =>
  Array.from({ length: count }, (_, n) => {
    const user = { username: `user${n + 1}`, password: n === 4 ? 'short' : `password-${n + 1}`, maxProjects: null, maxStorageBytes: null };
    return { line: n + 2, text: `${user.username}\t${user.password}`, user };
  });

describe('importUsers', () => {
  it('sends 100 rows a request and keeps the refused ones', async () => {
    const session = await cloud.signIn();
    const progress: number[] = [];
    const outcome = await importUsers(session, rows(250), (handled) => progress.push(handled));
    expect(progress).toEqual([100, 200, 250]);
    const batches = cloud.service.requests().filter((request) => request.path === '/api/admin/users/batch');
    expect(batches.map((request) => JSON.parse(request.body).users.length)).toEqual([100, 100, 50]);
    expect(outcome.users).toHaveLength(249);
    expect(outcome.errors).toEqual([{ line: 6, code: 'INVALID_PASSWORD', message: '密码至少需要 8 个字符，最多 1024 字节。', username: 'user5' }]);
    expect(outcome.remaining.map((row) => row.line)).toEqual([6]);
    expect(outcome.failure).toBeUndefined();
  });

  it('stops at a failed request, keeping its chunk and every later row', async () => {
    const session = await cloud.signIn();
    const all = rows(250);
    const outcome = await importUsers(session, all, (handled) => {
      if (handled === 100) cloud.service.script({ path: '/api/admin/users/batch', reply: { status: 500 } });
    });
    expect(outcome.users).toHaveLength(99);
    expect(outcome.remaining).toEqual([all[4], ...all.slice(100)]);
    expect(outcome.failure).toMatch(/HTTP 500/);
  });

  it('ends in the outcome when the reply does not add up', async () => {
    const session = await cloud.signIn();
    cloud.service.script({ path: '/api/admin/users/batch', reply: { json: { users: [], errors: [] } } });
    const outcome = await importUsers(session, rows(3));
    expect(outcome).toEqual({ users: [], errors: [], remaining: rows(3), failure: '服务器返回了不兼容的响应。' });
  });
});
