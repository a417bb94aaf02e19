// User administration, IP allow-lists and the sign-in history.
import { BATCH_SIZE_MESSAGE, CloudError, INVALID_RESPONSE_MESSAGE } from './errors';
import {
  cloudUserListSchema,
  cloudUserSchema,
  ipAllowlistSchema,
  loginHistoryPageSchema,
  userBatchResultSchema,
  userDirectorySchema,
  type CloudUser,
  type LoginHistoryPage,
  type LoginResult,
  type UserBatchResult,
  type UserDirectory,
} from './schemas';
import { sessionRequest, validateCloudReply, type CloudSession } from './transport';

/** The most users one batch request may create. */
export const USER_BATCH_SIZE = 100;

/** A new account. A limit of null means no limit; a missing expiry is the server's default. */
export interface NewCloudUser {
  username: string;
  password: string;
  maxProjects: number | null;
  maxStorageBytes: number | null;
  expiresAt?: number;
  role?: 'admin';
}

/** One row of a batch import. */
export interface BatchCloudUser {
  username: string;
  password: string;
  maxProjects: number | null;
  maxStorageBytes: number | null;
}

/** Changes to an account; keys left undefined are not sent. */
export interface CloudUserChanges {
  username?: string;
  password?: string;
  maxProjects?: number | null;
  maxStorageBytes?: number | null;
  expiresAt?: number;
  role?: 'admin' | 'user';
  active?: boolean;
}

export type UserBatchSettings = { active: boolean } | { ipAllowlist: string[] };

export interface LoginHistoryParams {
  username?: string;
  ip?: string;
  result?: LoginResult;
  from?: number;
  to?: number;
  pageSize?: number;
  before?: number;
}

const userRoute = (id: string) => `admin/users/${encodeURIComponent(id)}`;
const allowlistRoute = (id: string) => `users/${encodeURIComponent(id)}/ip-allowlist`;

export async function fetchUserDirectory(session: CloudSession): Promise<UserDirectory> {
  return validateCloudReply(userDirectorySchema, await sessionRequest(session, 'admin/users/directory'));
}

export async function createCloudUser(session: CloudSession, fields: NewCloudUser): Promise<CloudUser> {
  return validateCloudReply(cloudUserSchema, await sessionRequest(session, 'admin/users', 'POST', fields));
}

/**
 * Creates up to USER_BATCH_SIZE accounts in one request. The reply must account
 * for every requested user exactly once: created, or refused at its index.
 */
export async function createCloudUsers(session: CloudSession, users: readonly BatchCloudUser[]): Promise<UserBatchResult> {
  if (users.length > USER_BATCH_SIZE) throw new CloudError('INVALID_INPUT', BATCH_SIZE_MESSAGE);
  const reply = validateCloudReply(userBatchResultSchema, await sessionRequest(session, 'admin/users/batch', 'POST', { users }));
  const indexes = new Set(reply.errors.map((error) => error.index));
  const consistent =
    indexes.size === reply.errors.length &&
    reply.errors.length + reply.users.length === users.length &&
    reply.errors.every((error) => error.index < users.length);
  if (!consistent) throw new CloudError('INVALID_RESPONSE', INVALID_RESPONSE_MESSAGE);
  return reply;
}

export async function updateCloudUser(session: CloudSession, id: string, changes: CloudUserChanges): Promise<CloudUser> {
  return validateCloudReply(cloudUserSchema, await sessionRequest(session, userRoute(id), 'PUT', changes));
}

/** Sets the active state or the allow-list of several accounts at once; answers the changed accounts. */
export async function updateCloudUsers(session: CloudSession, userIds: readonly string[], settings: UserBatchSettings): Promise<CloudUser[]> {
  const value = await sessionRequest(session, 'admin/users/batch-settings', 'PUT', { userIds, ...settings });
  return validateCloudReply(cloudUserListSchema, value);
}

export async function deleteCloudUser(session: CloudSession, userId: string): Promise<void> {
  await sessionRequest(session, userRoute(userId), 'DELETE');
}

/** The defined keys become the query, in their order; "login-history?" even without any. */
export async function fetchLoginHistory(session: CloudSession, query: LoginHistoryParams): Promise<LoginHistoryPage> {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) if (value !== undefined) params.append(key, String(value));
  return validateCloudReply(loginHistoryPageSchema, await sessionRequest(session, `login-history?${params}`));
}

export async function readIpAllowlist(session: CloudSession, userId: string): Promise<string[]> {
  return validateCloudReply(ipAllowlistSchema, await sessionRequest(session, allowlistRoute(userId))).ips;
}

export async function writeIpAllowlist(session: CloudSession, userId: string, ips: readonly string[]): Promise<void> {
  await sessionRequest(session, allowlistRoute(userId), 'PUT', { ips });
}
