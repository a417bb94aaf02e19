import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { rejection, useTestCloudService } from './cloudService.testing';
import { CLOUD_SERVICE_URL, routeAllowed, sendServiceRequest, TELEMETRY_SERVICE_URL } from './services';

const cloud = useTestCloudService();

// Shared with the host's tests, whose column is `host`: each path is sent, or
// refused before anything leaves the program.
type RouteResult = 'sent' | 'INVALID_ROUTE' | 'SERVER_UNREACHABLE';
interface RouteFixture {
  routes: { path: string; result?: RouteResult; host?: RouteResult; browser?: RouteResult }[];
}
const { routes } = JSON.parse(
  readFileSync(new URL('../../../tests/fixtures/service_routes.json', import.meta.url), 'utf8'),
) as RouteFixture;

describe('route rule', () => {
  it.each(routes.map(({ path, result, browser }) => ({ path, result: (browser ?? result)! })))('$path: $result', async ({ path, result }) => {
    expect(routeAllowed(path)).toBe(result !== 'INVALID_ROUTE');
    const sent = sendServiceRequest('login', path, 'GET');
    if (result === 'sent') {
      await expect(sent).resolves.toMatchObject({ status: expect.any(Number) });
      const seen = cloud.service.requests();
      expect(seen).toHaveLength(1);
      expect(seen[0].path.startsWith('/api/')).toBe(true);
    } else {
      expect((await rejection(sent)).message).toBe(result);
      expect(cloud.service.requests()).toEqual([]);
    }
  });

  it('refuses before anything is sent', async () => {
    const error = await rejection(sendServiceRequest('login', '/api/../control/reset', 'POST'));
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe('INVALID_ROUTE');
    expect(cloud.service.requests()).toEqual([]);
  });

  it('has https origins without a trailing slash', () => {
    for (const url of [CLOUD_SERVICE_URL, TELEMETRY_SERVICE_URL]) expect(url).toMatch(/^https:\/\/[a-z0-9.-]+$/);
  });
});

describe('sendServiceRequest in a browser', () => {
  it.each([
    ['GET with a token', 'GET', undefined, 'abc', { authorization: 'Bearer abc' }],
    ['POST with a body', 'POST', '{"a":1}', undefined, { 'content-type': 'application/json' }],
    ['an empty body and token add no headers', 'PUT', '', '', {}],
    ['DELETE', 'DELETE', undefined, undefined, {}],
  ] as const)('%s', async (_case, method, body, token, extra) => {
    const reply = await sendServiceRequest('login', '/api/echo', method, body, token);
    expect(reply).toEqual({ status: 404, body: expect.any(String) });
    const [seen] = cloud.service.requests();
    expect(seen.method).toBe(method);
    expect(seen.headers.host).toBe(new URL(CLOUD_SERVICE_URL).host);
    const headers = Object.fromEntries(
      ['accept', 'authorization', 'content-type'].filter((name) => seen.headers[name] !== undefined).map((name) => [name, seen.headers[name]]),
    );
    expect(headers).toEqual({ accept: 'application/json', ...extra });
  });

  it('answers any status with the body and, when present, Retry-After', async () => {
    cloud.service.script({ path: '/api/busy', reply: { status: 503, headers: { 'Retry-After': '120' }, text: 'later' } });
    cloud.service.script({ path: '/api/empty', reply: { status: 204 } });
    cloud.service.script({ path: '/api/bytes', reply: { hex: '61ff62' } });
    await expect(sendServiceRequest('login', '/api/busy', 'GET')).resolves.toEqual({ status: 503, body: 'later', retryAfter: '120' });
    await expect(sendServiceRequest('login', '/api/empty', 'GET')).resolves.toEqual({ status: 204, body: '' });
    await expect(sendServiceRequest('login', '/api/bytes', 'GET')).resolves.toEqual({ status: 200, body: 'a\uFFFDb' });
  });

  it.each(['a\r\nX-Injected: 1', 'a\u0000b', 'caf\u00e9', 'tab\there'])('never puts the token %j into a header', async (token) => {
    expect((await rejection(sendServiceRequest('login', '/api/session', 'GET', undefined, token))).message).toBe('SERVER_UNREACHABLE');
    expect(cloud.service.requests()).toEqual([]);
  });

  it('goes to the telemetry service for anything but "login"', async () => {
    await sendServiceRequest('telemetry', '/api/events', 'POST', '{"events":[]}');
    expect(cloud.service.requests()[0].headers.host).toBe(new URL(TELEMETRY_SERVICE_URL).host);
  });

  it('fails on a redirect, a dropped connection and an abort', async () => {
    cloud.service.script({ path: '/api/moved', reply: { status: 302, headers: { Location: '/api/x' } } });
    cloud.service.script({ path: '/api/dropped', reply: { drop: 'before-head' } });
    cloud.service.script({ path: '/api/slow', reply: { headDelayMs: 2000 } });
    await expect(sendServiceRequest('login', '/api/moved', 'GET')).rejects.toThrow();
    await expect(sendServiceRequest('login', '/api/dropped', 'GET')).rejects.toThrow();
    await expect(sendServiceRequest('login', '/api/slow', 'GET', undefined, undefined, AbortSignal.timeout(100))).rejects.toThrow();
  });
});

describe('sendServiceRequest on the desktop', () => {
  const scope = globalThis as { window?: unknown };
  afterEach(() => {
    delete scope.window;
  });

  function desktop(invoke: (name: string, args: unknown) => Promise<unknown>) {
    const spy = vi.fn(invoke);
    scope.window = { __KELVARIS_HOST__: { desktop: true, invoke: spy } };
    return spy;
  }

  it('calls service_request and leaves out a missing body and token', async () => {
    const invoke = desktop(async () => ({ status: 200, body: '{}', retryAfter: null }));
    const signal = new AbortController().signal;
    await expect(sendServiceRequest('telemetry', '/api/events', 'POST', '{"events":[]}', undefined, signal)).resolves.toEqual({
      status: 200,
      body: '{}',
      retryAfter: null,
    });
    await sendServiceRequest('login', '/api/session', 'GET', undefined, '');
    expect(invoke.mock.calls.map(([name, args]) => [name, args])).toEqual([
      ['service_request', { service: 'telemetry', path: '/api/events', method: 'POST', body: '{"events":[]}' }],
      ['service_request', { service: 'login', path: '/api/session', method: 'GET', token: '' }],
    ]);
  });

  it("rejects with the host's code as the error message", async () => {
    desktop(() => Promise.reject('RESPONSE_TOO_LARGE'));
    const error = await rejection(sendServiceRequest('login', '/api/projects', 'GET'));
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe('RESPONSE_TOO_LARGE');
  });
});
