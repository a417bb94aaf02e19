// Reading pasted tab-separated user lines: user name, password, project limit
// and storage limit in MiB, the limits optional. Every line is judged on its
// own; its number is its place in the text, blank lines counted.
import type { ImportRow } from './importUsers';
import { parseProjectQuota, parseStorageQuota } from './quotas';

export interface ImportLineError {
  line: number;
  message: string;
}

export const COLUMN_COUNT_MESSAGE = '每行需要两至四列，以 Tab 分隔。';
export const USERNAME_MESSAGE = '用户名应为 1 至 64 个可见字符。';
export const PASSWORD_MESSAGE = '密码至少需要 8 个字符，最多 1024 字节。';

const BYTE_ORDER_MARK = '\uFEFF';

/** Trims Unicode white space only; a byte-order mark is not white space and stays. */
function trimSpace(text: string): string {
  return text.replace(/^\p{White_Space}+|\p{White_Space}+$/gu, '');
}

function isHeader(columns: readonly string[]): boolean {
  const first = trimSpace(columns[0] ?? '').toLowerCase();
  const second = trimSpace(columns[1] ?? '').toLowerCase();
  return (first === 'username' || first === '用户名') && (second === 'password' || second === '密码');
}

const codePoints = (text: string) => [...text].length;

/** One line's error message, or its user record. */
function readLine(columns: readonly string[]): string | ImportRow['user'] {
  if (columns.length < 2 || columns.length > 4) return COLUMN_COUNT_MESSAGE;
  const [name, password, projects = '', storage = ''] = columns;
  const username = trimSpace(name);
  if (username === '' || codePoints(username) > 64 || /\p{Cc}/u.test(username)) return USERNAME_MESSAGE;
  if (codePoints(password) < 8 || new TextEncoder().encode(password).length > 1024) return PASSWORD_MESSAGE;
  try {
    return { username, password, maxProjects: parseProjectQuota(projects), maxStorageBytes: parseStorageQuota(storage) };
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

/** Never fails: every line that is not blank and not the header becomes a row or an error. */
export function parseUserImport(text: string): { rows: ImportRow[]; errors: ImportLineError[] } {
  const body = text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
  const rows: ImportRow[] = [];
  const errors: ImportLineError[] = [];
  let first = true;
  body.split(/\r\n|\n|\r/).forEach((lineText, index) => {
    if (trimSpace(lineText) === '') return;
    const line = index + 1;
    const columns = lineText.split('\t');
    // Only the first line that is not blank may be the header.
    const header = first && isHeader(columns);
    first = false;
    if (header) return;
    const read = readLine(columns);
    if (typeof read === 'string') errors.push({ line, message: read });
    else rows.push({ line, text: lineText, user: read });
  });
  return { rows, errors };
}
