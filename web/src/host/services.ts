// The one road to the two remote services: the host's service_request command
// on the desktop, the platform's fetch in a browser.
import services from '../../../config/services.json';
import { desktopHost, invokeCommand } from './bridge';

/** The cloud service's base URL, fixed at build time like the host's. */
export const CLOUD_SERVICE_URL: string = services.cloud;
/** The telemetry service's base URL. */
export const TELEMETRY_SERVICE_URL: string = services.telemetry;

export type ServiceName = 'login' | 'telemetry';
export type ServiceMethod = 'GET' | 'PUT' | 'POST' | 'DELETE';

/** An HTTP reply of any status. `retryAfter` is null from the host and absent in a browser when unusable. */
export interface ServiceReply {
  status: number;
  body: string;
  retryAfter?: string | null;
}

const LOGIN_TIMEOUT_MS = 45_000;
const TELEMETRY_TIMEOUT_MS = 5_000;

// A "." or ".." segment, also once decoded (a server that decodes "%2F"
// before routing sees the pieces between the decoded slashes as segments).
function hasDotSegment(path: string): boolean {
  const end = path.search(/[?#]/);
  const segments = (end < 0 ? path : path.slice(0, end)).split('/');
  return segments.some((segment) => {
    const decoded = segment.replace(/%([0-9a-f]{2})/gi, (_, hex: string) => String.fromCharCode(parseInt(hex, 16)));
    return decoded.split(/[/\\]/).some((piece) => piece === '.' || piece === '..');
  });
}

/** The route rule the host applies too: the path stays under /api/ and holds nothing that changes its meaning. */
export function routeAllowed(path: string): boolean {
  return path.startsWith('/api/') && !path.includes('://') && !/[\r\n\\]/.test(path) && !hasDotSegment(path);
}

// What the host puts into a request line or a header unchanged. A browser's URL
// parser would drop tabs and line breaks anywhere and controls and spaces at
// the end, so "/api/\t.." would reach "/" however the route rule judged it.
const VISIBLE_ASCII = /^[\x21-\x7e]*$/;
const VISIBLE_ASCII_OR_SPACE = /^[\x20-\x7e]*$/;

/**
 * Performs one request. Rejects with an error whose message is "INVALID_ROUTE"
 * for a refused path, with the host's code on the desktop, and in a browser
 * with "SERVER_UNREACHABLE" for a path or token that is not visible ASCII (a
 * space allowed in the token) or the platform's error (network failure,
 * abort, time-out).
 */
export async function sendServiceRequest(
  service: ServiceName,
  path: string,
  method: ServiceMethod,
  body?: string,
  token?: string,
  signal?: AbortSignal,
): Promise<ServiceReply> {
  if (!routeAllowed(path)) throw new Error('INVALID_ROUTE');
  if (desktopHost()) {
    const args: Record<string, unknown> = { service, path, method };
    if (body !== undefined) args.body = body;
    if (token !== undefined) args.token = token;
    // The host's own time-out bounds the request; an abort cannot reach it.
    try {
      return await invokeCommand<ServiceReply>('service_request', args);
    } catch (code) {
      throw new Error(String(code));
    }
  }
  // As on the desktop, a path or token the request cannot carry as written is never sent.
  if (!VISIBLE_ASCII.test(path) || (token !== undefined && !VISIBLE_ASCII_OR_SPACE.test(token))) {
    throw new Error('SERVER_UNREACHABLE');
  }
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (typeof body === 'string' && body !== '') headers['Content-Type'] = 'application/json';
  if (typeof token === 'string' && token !== '') headers.Authorization = `Bearer ${token}`;
  const base = service === 'login' ? CLOUD_SERVICE_URL : TELEMETRY_SERVICE_URL;
  const response = await fetch(base + path, {
    method,
    body,
    headers,
    signal: signal ?? AbortSignal.timeout(service === 'login' ? LOGIN_TIMEOUT_MS : TELEMETRY_TIMEOUT_MS),
    credentials: 'omit',
    redirect: 'error',
    cache: 'no-store',
  });
  const reply: ServiceReply = { status: response.status, body: await response.text() };
  const retryAfter = response.headers.get('Retry-After');
  if (retryAfter !== null) reply.retryAfter = retryAfter;
  return reply;
}
