import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { z } from 'zod';
import { CLOUD_SERVICE_URL } from '../host';
import { setLanguage } from '../i18n';
import { CloudError } from './errors';
import { rejection, useCloudService } from './service.testing';
import { cloudRequest, sessionRequest, validateCloudReply } from './transport';

const cloud = useCloudService();

beforeEach(() => setLanguage('en'));

describe('cloudRequest', () => {
  it.each([
    ['a 204 with a body', { status: 204 }, undefined],
    ['a 200 with an empty body', { status: 200 }, undefined],
    ['a 200 with a body that is not JSON', { status: 200, text: 'hello' }, undefined],
    ['a 201 with JSON', { status: 201, json: { a: [1] } }, { a: [1] }],
  ])('resolves %s', async (_case, reply, expected) => {
    cloud.service.script({ path: '/api/projects', reply });
    await expect(cloudRequest('projects', 'GET')).resolves.toEqual(expected);
  });

  it.each([
    ['an HTML 500', { status: 500, text: '<h1>oops</h1>' }, 'HTTP_ERROR', 'The cloud request failed (HTTP 500).', 500],
    ['an error body', { status: 409, json: { code: 'REVISION_CONFLICT', message: '云端项目已更新，请重新打开后再保存或删除。', extra: 1 } }, 'REVISION_CONFLICT', '云端项目已更新，请重新打开后再保存或删除。', 409],
    ['a numeric code', { status: 400, json: { code: 7, message: 'x' } }, 'HTTP_ERROR', 'The cloud request failed (HTTP 400).', 400],
    ['a redirect (a browser refuses to follow it)', { status: 302, headers: { Location: '/api/x' } }, 'SERVER_UNREACHABLE', `Unable to reach ${CLOUD_SERVICE_URL}. Check the server address and status.`, undefined],
    ['a dropped connection', { drop: 'before-head' }, 'SERVER_UNREACHABLE', `Unable to reach ${CLOUD_SERVICE_URL}. Check the server address and status.`, undefined],
  ] as const)('rejects %s', async (_case, reply, code, message, status) => {
    cloud.service.script({ path: '/api/projects', reply });
    const error = await rejection(cloudRequest('projects', 'GET'));
    expect(error).toBeInstanceOf(CloudError);
    expect({ code: error.code, message: error.message, status: error.status }).toEqual({ code, message, status });
  });

  it('translates its own messages when the error is made', async () => {
    setLanguage('zh-CN');
    cloud.service.script({ path: '/api/projects', reply: { status: 503 } });
    expect((await rejection(cloudRequest('projects', 'GET'))).message).toBe('云端请求失败（HTTP 503）。');
  });

  it('sends the body as compact JSON and the token as a bearer', async () => {
    cloud.service.script({ path: '/api/admin/users/x', reply: { status: 204 } });
    await cloudRequest('admin/users/x', 'PUT', 'tok', { a: 1, skipped: undefined, cleared: null });
    const [seen] = cloud.service.requests();
    expect(seen).toMatchObject({ method: 'PUT', path: '/api/admin/users/x', body: '{"a":1,"cleared":null}' });
    expect(seen.headers.authorization).toBe('Bearer tok');
  });

  it('reports one operation per call, and the code of a failure', async () => {
    cloud.service.script({ path: '/api/projects', reply: { json: [] } });
    await cloudRequest('projects', 'GET');
    cloud.service.script({ path: '/api/projects', reply: { status: 500 } });
    await rejection(cloudRequest('projects', 'GET'));
    cloud.service.script({ path: '/api/projects', reply: { drop: 'before-head' } });
    await rejection(cloudRequest('projects', 'GET'));
    expect(cloud.telemetry.operation.mock.calls.map(([name, outcome, ms, mode]) => [name, outcome, typeof ms, mode])).toEqual([
      ['project.list', 'success', 'number', 'cloud'],
      ['project.list', 'failure', 'number', 'cloud'],
      ['project.list', 'failure', 'number', 'cloud'],
    ]);
    expect(cloud.telemetry.error.mock.calls).toEqual([
      ['cloud', 'HTTP_ERROR'],
      ['cloud', 'SERVER_UNREACHABLE'],
    ]);
  });
});

describe('cloudRequest on the desktop', () => {
  const scope = globalThis as { window?: unknown };
  afterEach(() => {
    delete scope.window;
  });

  it.each([
    ['a host refusal', () => Promise.reject('RESPONSE_TOO_LARGE'), 'SERVER_UNREACHABLE', undefined],
    ['a redirect answered as a reply', async () => ({ status: 302, body: '', retryAfter: null }), 'HTTP_ERROR', 302],
  ])('turns %s into its CloudError', async (_case, invoke, code, status) => {
    scope.window = { __KELVARIS_HOST__: { desktop: true, invoke } };
    const error = await rejection(cloudRequest('projects', 'GET'));
    expect([error.code, error.status]).toEqual([code, status]);
    expect(error.message).not.toContain('RESPONSE_TOO_LARGE');
  });
});

describe('sessionRequest', () => {
  it("refuses a session of another server without sending or reporting anything", async () => {
    const session = await cloud.signIn();
    cloud.service.clearRequests();
    cloud.telemetry.operation.mockReset();
    const error = await rejection(sessionRequest({ ...session, server: 'https://elsewhere.example' }, 'projects'));
    expect([error.code, error.message]).toEqual(['INVALID_SESSION', '云端会话文件无效，请重新登录。']);
    expect(cloud.service.requests()).toEqual([]);
    expect(cloud.telemetry.operation).not.toHaveBeenCalled();
  });

  it("sends the session's token", async () => {
    const session = await cloud.signIn();
    await expect(sessionRequest(session, 'projects')).resolves.toEqual([]);
    expect(cloud.service.requests().at(-1)?.headers.authorization).toBe(`Bearer ${session.token}`);
  });
});

describe('validateCloudReply', () => {
  const schema = z.object({ a: z.number(), b: z.string().default('x') });

  it('reads through the schema, dropping unknown keys and filling defaults', () => {
    expect(validateCloudReply(schema, { a: 1, c: 2 })).toEqual({ a: 1, b: 'x' });
  });

  it.each([undefined, null, { a: '1' }])('refuses %j with INVALID_RESPONSE and no status', (value) => {
    let caught: unknown;
    try {
      validateCloudReply(schema, value);
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(CloudError);
    expect(caught).toMatchObject({ code: 'INVALID_RESPONSE', message: '服务器返回了不兼容的响应。' });
    expect(caught).not.toHaveProperty('status');
  });
});
