// The cloud service's reply records, each read through a schema: unknown keys
// dropped, defaults filled, and any value of the wrong type or out of range
// makes the whole reply "INVALID_RESPONSE". Times are whole seconds since the epoch.
import { z } from 'zod';

export const MAX_PROJECT_QUOTA = 4294967295;
/** 9999-12-31T23:59:59 UTC. */
export const MAX_EXPIRES_AT = 253402300799;

/** A whole number within ±(2^53 - 1). */
const integer = z.int();

/** A UUID of version 1 to 8 and the RFC variant, in either case, or the all-zero or all-f UUID. */
const uuid = z
  .string()
  .regex(
    /^(?:[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}|0{8}-0{4}-0{4}-0{4}-0{12}|f{8}-f{4}-f{4}-f{4}-f{12})$/i,
  );

const token = z.string().regex(/^[0-9a-f]{64}$/);

export const cloudUserSchema = z.object({
  id: uuid,
  username: z.string(),
  role: z.enum(['admin', 'user']),
  maxProjects: integer.min(0).max(MAX_PROJECT_QUOTA).nullable().default(null),
  maxStorageBytes: integer.min(0).nullable().default(null),
  active: z.boolean().default(true),
  /** Absent when the server does not report usage. */
  usedStorageBytes: integer.min(0).optional(),
  createdAt: integer.nullable().default(null),
  loginLockedUntil: integer.nullable().default(null),
  expiresAt: integer.min(0).max(MAX_EXPIRES_AT).nullable().default(null),
});
export type CloudUser = z.output<typeof cloudUserSchema>;

export const sessionUserSchema = cloudUserSchema.extend({ timeZone: z.string().default('UTC') });
export type SessionUser = z.output<typeof sessionUserSchema>;

export const loginReplySchema = z.object({ user: cloudUserSchema, token, firstLogin: z.boolean().default(false) });
export const passwordChangeReplySchema = z.object({ user: cloudUserSchema, token });

export const cloudProjectSummarySchema = z.object({
  id: uuid,
  name: z.string(),
  revision: integer.min(1),
  updatedAt: integer,
});
export type CloudProjectSummary = z.output<typeof cloudProjectSummarySchema>;

export const openedProjectReplySchema = z.object({ project: cloudProjectSummarySchema, document: z.unknown() });

export const savedLibrarySchema = z.object({
  revision: integer.min(0),
  folders: z.array(z.string()),
  files: z.array(z.object({ path: z.string(), contents: z.string() })),
});
export type SavedLibrary = z.output<typeof savedLibrarySchema>;

export const userDirectorySchema = z.object({
  users: z.array(cloudUserSchema),
  serverTime: integer,
  timeZone: z.string(),
});
export type UserDirectory = z.output<typeof userDirectorySchema>;

export const userBatchResultSchema = z.object({
  users: z.array(cloudUserSchema),
  errors: z.array(z.object({ index: integer.min(0), code: z.string(), message: z.string() })),
});
export type UserBatchResult = z.output<typeof userBatchResultSchema>;

export const LOGIN_RESULTS = ['success', 'invalid_credentials', 'disabled', 'locked', 'expired'] as const;
export type LoginResult = (typeof LOGIN_RESULTS)[number];

/** An entry that carries `reason` "expired" is an expired sign-in, whatever its result says. */
export const loginHistoryEntrySchema = z
  .object({
    id: integer.min(1),
    username: z.string(),
    ip: z.string(),
    occurredAt: integer,
    result: z.enum(LOGIN_RESULTS),
    reason: z.literal('expired').optional(),
  })
  .transform(({ reason, ...entry }) => (reason === 'expired' ? { ...entry, result: 'expired' as const } : entry));
export type LoginHistoryEntry = z.output<typeof loginHistoryEntrySchema>;

export const loginHistoryPageSchema = z.object({
  entries: z.array(loginHistoryEntrySchema),
  nextBefore: integer.min(1).nullable(),
  timeZone: z.string().default('UTC'),
});
export type LoginHistoryPage = z.output<typeof loginHistoryPageSchema>;

export const ipAllowlistSchema = z.object({ ips: z.array(z.string()) });

export const cloudUserListSchema = z.array(cloudUserSchema);
export const cloudProjectListSchema = z.array(cloudProjectSummarySchema);
