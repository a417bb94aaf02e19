// The test cloud service: HTTPS on 127.0.0.1 with a certificate made for this
// run, the cloud API under /api/, the telemetry upload /api/events, and a
// control interface under /control/ (see README.md). Import it, or run it as a
// program: it prints one JSON line {url, port, caFile, spkiHash} and serves
// until its standard input closes.
import { createServer } from 'node:https';
import { rmSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { makeCertificates } from './certs.mjs';
import { ADMIN, Cloud, Refusal } from './cloud.mjs';

export { ADMIN };
import { Scripts, sendScripted } from './replies.mjs';

const MAX_REQUEST_BODY = 128 * 1024 * 1024;

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Expose-Headers': 'Retry-After',
};

// Method, route after "/api/", whether a session is needed (or an admin one), handler.
const ROUTES = [
  ['POST', /^login$/, 'none', (c) => c.cloud.login(c.body, c.ip)],
  ['GET', /^session$/, 'user', (c) => ({ ...c.cloud.cloudUser(c.user), timeZone: c.cloud.timeZone })],
  ['PUT', /^session\/password$/, 'user', (c) => c.cloud.changePassword(c.user, c.body)],
  ['DELETE', /^session$/, 'user', (c) => c.cloud.logout(c.token)],
  ['GET', /^projects$/, 'user', (c) => c.cloud.listProjects(c.user)],
  ['POST', /^projects$/, 'user', (c) => c.cloud.saveProject(c.user, c.body), 201],
  ['GET', /^projects\/([^/]+)$/, 'user', (c) => c.cloud.openProject(c.user, c.params[0])],
  ['PUT', /^projects\/([^/]+)$/, 'user', (c) => c.cloud.saveProject(c.user, c.body, c.params[0])],
  ['DELETE', /^projects\/([^/]+)$/, 'user', (c) => c.cloud.deleteProject(c.user, c.params[0], c.query.get('revision'))],
  ['GET', /^library\/saved$/, 'user', (c) => c.cloud.savedLibrary(c.user)],
  ['PUT', /^library\/saved$/, 'user', (c) => c.cloud.writeLibrary(c.user, c.body)],
  ['GET', /^admin\/users\/directory$/, 'admin', (c) => c.cloud.directory()],
  ['POST', /^admin\/users$/, 'admin', (c) => c.cloud.createUser(c.body), 201],
  ['POST', /^admin\/users\/batch$/, 'admin', (c) => c.cloud.createUsers(c.body)],
  ['PUT', /^admin\/users\/batch-settings$/, 'admin', (c) => c.cloud.updateUsers(c.user, c.body)],
  ['PUT', /^admin\/users\/([^/]+)$/, 'admin', (c) => c.cloud.updateUser(c.user, c.params[0], c.body)],
  ['DELETE', /^admin\/users\/([^/]+)$/, 'admin', (c) => c.cloud.deleteUser(c.user, c.params[0])],
  ['GET', /^login-history$/, 'user', (c) => c.cloud.loginHistory(c.user, c.query)],
  ['GET', /^users\/([^/]+)\/ip-allowlist$/, 'user', (c) => c.cloud.readAllowlist(c.user, c.params[0])],
  ['PUT', /^users\/([^/]+)\/ip-allowlist$/, 'user', (c) => c.cloud.writeAllowlist(c.user, c.params[0], c.body)],
  ['POST', /^events$/, 'none', (c) => c.cloud.acceptEvents(c.body)],
];

function sendJson(res, status, value) {
  const body = value === undefined ? Buffer.alloc(0) : Buffer.from(JSON.stringify(value));
  res.writeHead(status, { ...CORS, 'Content-Type': 'application/json', 'Content-Length': String(body.length) });
  res.end(body);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_REQUEST_BODY) req.destroy(new Error('request body too large'));
      else parts.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function answerApi(cloud, method, route, query, text, req) {
  const found = ROUTES.map(([m, pattern, access, handler, status]) => ({ m, match: pattern.exec(route), access, handler, status }))
    .find((entry) => entry.m === method && entry.match);
  if (!found) {
    const known = ROUTES.some(([, pattern]) => pattern.test(route));
    throw new Refusal(known ? 405 : 404, known ? 'METHOD_NOT_ALLOWED' : 'NOT_FOUND', '无法完成请求。');
  }
  let body = {};
  if (text.length > 0) {
    try {
      body = JSON.parse(text);
    } catch {
      throw new Refusal(400, 'INVALID_JSON', '无法完成请求。');
    }
  }
  if (typeof body !== 'object' || body === null) body = {};
  const authorization = req.headers.authorization ?? '';
  const token = authorization.startsWith('Bearer ') ? authorization.slice(7) : '';
  const context = {
    cloud,
    body,
    query,
    token,
    ip: (req.socket.remoteAddress ?? '').replace(/^::ffff:/, ''),
    params: found.match.slice(1).map((part) => decodeURIComponent(part)),
  };
  if (found.access !== 'none') {
    context.user = cloud.authenticate(token);
    if (found.access === 'admin') cloud.requireAdmin(context.user);
  }
  const value = found.handler(context);
  return value === undefined ? { status: 204 } : { status: found.status ?? 200, value };
}

/**
 * Starts the service on 127.0.0.1 (`port` 0 picks a free one). The handle
 * offers the same control in process as /control/ does over HTTPS.
 */
export async function startCloudService({ port = 0, timeZone = 'UTC' } = {}) {
  const certificates = makeCertificates();
  const scripts = new Scripts();
  let cloud = new Cloud({ timeZone });
  let log = [];

  const control = {
    reset(options = {}) {
      cloud = new Cloud({ timeZone: options.timeZone ?? timeZone });
      scripts.clear();
      log = [];
    },
    script(script) {
      scripts.add(script);
    },
    requests() {
      return log;
    },
    clearRequests() {
      log = [];
    },
    addUsers(users) {
      return users.map((fields) => cloud.cloudUser(cloud.addUser(fields)));
    },
    events() {
      return cloud.events;
    },
    setClock(atSeconds) {
      cloud.stoppedAt = atSeconds;
    },
    get cloud() {
      return cloud;
    },
  };

  async function answerControl(method, route, text) {
    const body = text ? JSON.parse(text) : {};
    if (method === 'POST' && route === 'reset') return control.reset(body);
    if (method === 'POST' && route === 'script') return control.script(body);
    if (method === 'GET' && route === 'requests') return control.requests();
    if (method === 'DELETE' && route === 'requests') return control.clearRequests();
    if (method === 'POST' && route === 'users') return { users: control.addUsers(body.users ?? []) };
    if (method === 'GET' && route === 'events') return { events: control.events() };
    if (method === 'POST' && route === 'clock') return control.setClock(Number.isFinite(body.atSeconds) ? body.atSeconds : null);
    throw new Refusal(404, 'NOT_FOUND', `no control route ${method} ${route}`);
  }

  const server = createServer({ key: certificates.key, cert: certificates.cert }, async (req, res) => {
    const method = req.method ?? 'GET';
    const url = req.url ?? '/';
    try {
      const raw = await readBody(req);
      const text = raw.toString('utf8');
      if (method === 'OPTIONS') {
        res.writeHead(204, {
          ...CORS,
          'Access-Control-Allow-Methods': 'GET, PUT, POST, DELETE',
          'Access-Control-Allow-Headers': 'Accept, Authorization, Content-Type',
          'Access-Control-Max-Age': '600',
        });
        res.end();
        return;
      }
      const [pathname, search = ''] = url.split(/\?(.*)/s);
      if (pathname.startsWith('/control/')) {
        const value = await answerControl(method, pathname.slice('/control/'.length), text);
        sendJson(res, value === undefined ? 204 : 200, value);
        return;
      }
      log.push({ method, path: url, headers: { ...req.headers }, body: text });
      const scripted = scripts.take(method, url);
      if (scripted) {
        await sendScripted(res, scripted, CORS);
        return;
      }
      if (!pathname.startsWith('/api/')) throw new Refusal(404, 'NOT_FOUND', '无法完成请求。');
      const { status, value } = answerApi(cloud, method, pathname.slice(5), new URLSearchParams(search), text, req);
      sendJson(res, status, value);
    } catch (error) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (error instanceof Refusal) sendJson(res, error.status, { code: error.code, message: error.message });
      else sendJson(res, 500, { code: 'SERVER_ERROR', message: '服务端无法完成请求。' });
    }
  });
  await new Promise((done) => server.listen(port, '127.0.0.1', done));
  const actualPort = server.address().port;

  return {
    url: `https://127.0.0.1:${actualPort}`,
    port: actualPort,
    caFile: certificates.caFile,
    ca: certificates.ca,
    spkiHash: certificates.spkiHash,
    ...control,
    get cloud() {
      return cloud;
    },
    async close() {
      server.closeAllConnections();
      await new Promise((done) => server.close(() => done()));
      rmSync(certificates.dir, { recursive: true, force: true });
    },
  };
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const service = await startCloudService({ port: Number(process.env.PORT ?? 0) });
  const stop = async () => {
    await service.close();
    process.exit(0);
  };
  process.stdout.write(
    `${JSON.stringify({ url: service.url, port: service.port, caFile: service.caFile, spkiHash: service.spkiHash })}\n`,
  );
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.resume();
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
