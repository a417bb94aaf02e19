// The limits administrators type for an account: a project count, and a
// storage amount in MiB that travels as bytes.
import { CloudError, INVALID_QUOTA_MESSAGE, INVALID_STORAGE_QUOTA_MESSAGE } from './errors';
import { MAX_PROJECT_QUOTA } from './schemas';

export const BYTES_PER_MIB = 1048576;

/** A project limit; empty means no limit. Leading zeros are fine. */
export function parseProjectQuota(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  if (!/^\d+$/.test(trimmed) || value > MAX_PROJECT_QUOTA) throw new CloudError('INVALID_QUOTA', INVALID_QUOTA_MESSAGE);
  return value;
}

/** A storage limit typed in MiB, answered in bytes; empty means no limit. */
export function parseStorageQuota(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const amount = Number(trimmed);
  const bytes = Math.round(amount * BYTES_PER_MIB);
  const valid =
    /^\d+(?:\.\d+)?$/.test(trimmed) && Number.isSafeInteger(bytes) && bytes >= 0 && !(amount > 0 && bytes === 0);
  if (!valid) throw new CloudError('INVALID_STORAGE_QUOTA', INVALID_STORAGE_QUOTA_MESSAGE);
  return bytes;
}
