// Every cloud endpoint goes through cloudRequest: one request to the cloud
// service, its reply turned into a JSON value or a CloudError, and one
// operation reported to telemetry. Stateless: the session comes with each call.
import type { z } from 'zod';
import { CLOUD_SERVICE_URL, sendServiceRequest, type ServiceMethod } from '../host';
import { translate } from '../i18n';
import { telemetryRecorder } from '../telemetry/recorder';
import {
  CloudError,
  HTTP_ERROR_MESSAGE,
  INVALID_RESPONSE_MESSAGE,
  INVALID_SESSION_MESSAGE,
  isCloudErrorBody,
  SERVER_UNREACHABLE_MESSAGE,
} from './errors';
import { cloudOperation } from './endpoints';
import type { CloudUser } from './schemas';

/** The signed-in state the editor keeps in memory only and passes to every endpoint. */
export interface CloudSession {
  server: string;
  user: CloudUser;
  /** The bearer token: 64 lower-case hexadecimal digits. Never logged or stored. */
  token: string;
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * One cloud call. Resolves with the reply's JSON value, or with nothing for a
 * 204 or a body that is not JSON; rejects with a CloudError.
 */
export async function cloudRequest(route: string, method: ServiceMethod, token?: string, body?: unknown): Promise<unknown> {
  const started = performance.now();
  const operation = cloudOperation(route, method);
  let outcome = 'failure';
  try {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const reply = await sendServiceRequest('login', `/api/${route}`, method, text, token);
    if (reply.status === 204) {
      outcome = 'success';
      return undefined;
    }
    const value = parseJson(reply.body);
    if (reply.status < 200 || reply.status >= 300) {
      if (isCloudErrorBody(value)) throw new CloudError(value.code, value.message, reply.status);
      throw new CloudError('HTTP_ERROR', translate(HTTP_ERROR_MESSAGE, reply.status), reply.status);
    }
    outcome = 'success';
    return value;
  } catch (error) {
    // Transport failures and host refusals reach the user as one message; their
    // own texts never do.
    const failure =
      error instanceof CloudError
        ? error
        : new CloudError('SERVER_UNREACHABLE', translate(SERVER_UNREACHABLE_MESSAGE, CLOUD_SERVICE_URL));
    telemetryRecorder.error('cloud', failure.code);
    throw failure;
  } finally {
    telemetryRecorder.operation(operation, outcome, performance.now() - started, 'cloud');
  }
}

/** Reads a reply through its schema, or fails with "INVALID_RESPONSE" and uses nothing of it. */
export function validateCloudReply<S extends z.ZodType>(schema: S, value: unknown): z.output<S> {
  const parsed = schema.safeParse(value);
  if (!parsed.success) throw new CloudError('INVALID_RESPONSE', INVALID_RESPONSE_MESSAGE);
  return parsed.data;
}

/** cloudRequest with the session's token, for a session of this program's cloud service only. */
export function sessionRequest(session: CloudSession, route: string, method: ServiceMethod = 'GET', body?: unknown): Promise<unknown> {
  if (session.server !== CLOUD_SERVICE_URL) {
    return Promise.reject(new CloudError('INVALID_SESSION', INVALID_SESSION_MESSAGE));
  }
  return cloudRequest(route, method, session.token, body);
}
