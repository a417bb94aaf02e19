// Sending a batch import in chunks of USER_BATCH_SIZE, one after the other,
// keeping every row that was not created so it can be corrected and sent again.
import { createCloudUsers, USER_BATCH_SIZE, type BatchCloudUser } from './admin';
import type { CloudUser } from './schemas';
import type { CloudSession } from './transport';

export interface ImportRow {
  /** 1-based line in the pasted text. */
  line: number;
  /** The line as pasted. */
  text: string;
  user: BatchCloudUser;
}

export interface ImportServerError {
  line: number;
  code: string;
  message: string;
  username: string;
}

export interface ImportOutcome {
  users: CloudUser[];
  errors: ImportServerError[];
  /** The refused rows, then, after a failed request, every row from its chunk on. */
  remaining: ImportRow[];
  /** The failed request's message. */
  failure?: string;
}

/** Never rejects: a failed request ends the import in the outcome. */
export async function importUsers(
  session: CloudSession,
  rows: readonly ImportRow[],
  progress?: (handled: number) => void,
): Promise<ImportOutcome> {
  const users: CloudUser[] = [];
  const errors: ImportServerError[] = [];
  const refused: ImportRow[] = [];
  for (let offset = 0; offset < rows.length; offset += USER_BATCH_SIZE) {
    const chunk = rows.slice(offset, offset + USER_BATCH_SIZE);
    let reply;
    try {
      reply = await createCloudUsers(session, chunk.map((row) => row.user));
    } catch (error) {
      const failure = error instanceof Error ? error.message : String(error);
      return { users, errors, remaining: [...refused, ...rows.slice(offset)], failure };
    }
    users.push(...reply.users);
    for (const error of reply.errors) {
      const row = chunk[error.index];
      errors.push({ line: row.line, code: error.code, message: error.message, username: row.user.username });
      refused.push(row);
    }
    progress?.(offset + chunk.length);
  }
  return { users, errors, remaining: refused };
}
