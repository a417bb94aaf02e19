// The add and edit form of an account: its default texts, and the request a
// submitted form makes. Quota and expiry errors stop it before anything is sent.
import type { CloudUserChanges, NewCloudUser } from './admin';
import { parseProjectQuota, parseStorageQuota } from './quotas';
import type { CloudUser } from './schemas';
import { storageLimitText } from './userDirectory';
import { epochToZonedText, zonedTextToEpoch } from './wallTime';

export interface UserFormValues {
  username: string;
  password: string;
  projects: string;
  /** MiB. */
  storage: string;
  /** A wall time in the server's zone, YYYY-MM-DDTHH:MM:SS, or empty. */
  expiresAt: string;
  isAdmin: boolean;
}

export const INVALID_EXPIRY_MESSAGE = '账号过期时间无效。';

/** The form's start: the edited account's values, or an empty form for a new one. */
export function userFormDefaults(user: CloudUser | undefined, serverZone: string): UserFormValues {
  return {
    username: user?.username ?? '',
    password: '',
    projects: user?.maxProjects === null || user?.maxProjects === undefined ? '' : String(user.maxProjects),
    storage: storageLimitText(user?.maxStorageBytes ?? null),
    expiresAt: user?.expiresAt === null || user?.expiresAt === undefined ? '' : epochToZonedText(user.expiresAt, serverZone),
    isAdmin: user?.role === 'admin',
  };
}

export type UserFormRequest = { kind: 'create'; fields: NewCloudUser } | { kind: 'update'; id: string; changes: CloudUserChanges };

/**
 * The request of a submitted form. `edited` is the account being edited
 * (absent when adding); `own` says it is the signed-in account. Throws the
 * quota parsers' errors and "账号过期时间无效。".
 */
export function userFormRequest(values: UserFormValues, defaults: UserFormValues, serverZone: string, edited?: CloudUser, own = false): UserFormRequest {
  const maxProjects = parseProjectQuota(values.projects);
  const maxStorageBytes = parseStorageQuota(values.storage);
  const text = values.expiresAt.length === 16 ? `${values.expiresAt}:00` : values.expiresAt;
  let expiresAt: number | undefined;
  // An unchanged or empty field keeps the expiry (or, when adding, the server's default).
  if (text !== '' && text !== defaults.expiresAt) {
    expiresAt = zonedTextToEpoch(text, serverZone, 'from');
    if (expiresAt === undefined || expiresAt <= 0) throw new Error(INVALID_EXPIRY_MESSAGE);
  }
  const role = values.isAdmin ? 'admin' : 'user';
  if (!edited) {
    const fields: NewCloudUser = { username: values.username, password: values.password, maxProjects, maxStorageBytes, expiresAt };
    if (role === 'admin') fields.role = 'admin';
    return { kind: 'create', fields };
  }
  const changes: CloudUserChanges = { username: values.username, maxProjects, maxStorageBytes, expiresAt };
  if (values.password !== '') changes.password = values.password;
  if (!own && role !== edited.role) changes.role = role;
  return { kind: 'update', id: edited.id, changes };
}
