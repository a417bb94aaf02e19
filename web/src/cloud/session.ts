// Signing in and out, the session's own account, and the password change.
import { CLOUD_SERVICE_URL } from '../host';
import { translate } from '../i18n';
import { CloudError, INVALID_RESPONSE_MESSAGE } from './errors';
import { loginReplySchema, passwordChangeReplySchema, sessionUserSchema, type SessionUser } from './schemas';
import { cloudRequest, sessionRequest, validateCloudReply, type CloudSession } from './transport';

/** The new session and whether this was the account's first sign-in, which the caller keeps apart. */
export interface CloudLogin extends CloudSession {
  firstLogin: boolean;
}

export async function cloudLogin(username: string, password: string): Promise<CloudLogin> {
  const reply = validateCloudReply(loginReplySchema, await cloudRequest('login', 'POST', undefined, { username, password }));
  return { server: CLOUD_SERVICE_URL, user: reply.user, token: reply.token, firstLogin: reply.firstLogin };
}

export async function fetchCloudSession(session: CloudSession): Promise<SessionUser> {
  return validateCloudReply(sessionUserSchema, await sessionRequest(session, 'session'));
}

/** Answers the renewed session; the old token is not used again. */
export async function changeCloudPassword(session: CloudSession, currentPassword: string, newPassword: string): Promise<CloudSession> {
  const value = await sessionRequest(session, 'session/password', 'PUT', { currentPassword, newPassword });
  const reply = validateCloudReply(passwordChangeReplySchema, value);
  if (reply.user.id !== session.user.id) throw new CloudError('INVALID_RESPONSE', translate(INVALID_RESPONSE_MESSAGE));
  return { server: session.server, user: reply.user, token: reply.token };
}

export async function cloudLogout(session: CloudSession): Promise<void> {
  await sessionRequest(session, 'session', 'DELETE');
}
