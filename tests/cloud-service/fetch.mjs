// A fetch for Node.js tests that reaches the test service in place of the
// program's fixed service hosts: the connection goes to 127.0.0.1, TLS checks
// the certificate against the test authority under the host's own name.
import { request } from 'node:https';

const NULL_BODY = new Set([101, 204, 205, 304]);

/** A function with fetch's shape for `service` (what startCloudService answers). */
export function serviceFetch(service) {
  return (input, init = {}) =>
    new Promise((resolve, reject) => {
      const raw = typeof input === 'string' || input instanceof URL ? String(input) : input.url;
      const url = new URL(raw);
      // The target as written: an empty query keeps its "?".
      const path = url.pathname + (url.search || (raw.split('#')[0].endsWith('?') ? '?' : ''));
      const headers = Object.fromEntries(new Headers(init.headers ?? {}));
      const req = request(
        {
          host: '127.0.0.1',
          port: service.port,
          servername: url.hostname,
          ca: service.ca,
          agent: false,
          method: init.method ?? 'GET',
          path,
          headers: { ...headers, host: url.host },
          signal: init.signal ?? undefined,
        },
        (res) => {
          const status = res.statusCode ?? 0;
          if (init.redirect === 'error' && status >= 300 && status < 400 && res.headers.location) {
            res.destroy();
            reject(new TypeError('fetch failed: redirect'));
            return;
          }
          const parts = [];
          res.on('data', (chunk) => parts.push(chunk));
          res.on('error', (error) => reject(new TypeError('fetch failed', { cause: error })));
          res.on('end', () => {
            const replyHeaders = new Headers();
            for (let i = 0; i < res.rawHeaders.length; i += 2) replyHeaders.append(res.rawHeaders[i], res.rawHeaders[i + 1]);
            resolve(new Response(NULL_BODY.has(status) ? null : Buffer.concat(parts), { status, headers: replyHeaders }));
          });
        },
      );
      req.on('error', (error) => reject(error.name === 'AbortError' ? error : new TypeError('fetch failed', { cause: error })));
      if (init.body !== undefined && init.body !== null) req.write(init.body);
      req.end();
    });
}
