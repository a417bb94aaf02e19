import { describe, expect, it } from 'vitest';
import { COLUMN_COUNT_MESSAGE, parseUserImport, PASSWORD_MESSAGE, USERNAME_MESSAGE } from './parseUserImport';

const MIB = 1048576;
const ASTRAL = '\u{1F600}';

describe('parseUserImport', () => {
  it('reads rows with their line numbers, skipping blank lines and the header', () => {
    const text = ' Username \t PASSWORD \r\n\r\nann\tpassword-1\t7\t1.5\n   \nbob\tpassword-2\t\t\rcy \t pass word \t 007 ';
    const { rows, errors } = parseUserImport(text);
    expect(errors).toEqual([]);
    expect(rows).toEqual([
      { line: 3, text: 'ann\tpassword-1\t7\t1.5', user: { username: 'ann', password: 'password-1', maxProjects: 7, maxStorageBytes: 1.5 * MIB } },
      { line: 5, text: 'bob\tpassword-2\t\t', user: { username: 'bob', password: 'password-2', maxProjects: null, maxStorageBytes: null } },
      // The password stays as typed; the user name is trimmed.
      { line: 6, text: 'cy \t pass word \t 007 ', user: { username: 'cy', password: ' pass word ', maxProjects: 7, maxStorageBytes: null } },
    ]);
  });

  it.each([
    ['the Chinese header', '用户名\t密码\nann\tpassword-1', [], ['ann']],
    ['a header further down, which is a user named Username', 'ann\tpassword-1\nUsername\tPassword', [], ['ann', 'Username']],
    ['a header after leading blank lines', '\n \nusername\tpassword\nann\tpassword-1', [], ['ann']],
    ['one byte-order mark, removed', '\uFEFFann\tpassword-1', [], ['ann']],
    // The second mark stays in the name; it is not a control character.
    ['two byte-order marks', '\uFEFF\uFEFFann\tpassword-1', [], ['\uFEFFann']],
    ['64 code points outside the BMP', `${ASTRAL.repeat(64)}\tpassword-1`, [], [ASTRAL.repeat(64)]],
    ['a password of 8 spaces', 'ann\t        ', [], ['ann']],
    ['300 Chinese characters (900 bytes)', `ann\t${'密'.repeat(300)}`, [], ['ann']],
  ])('accepts %s', (_case, text, errors, names) => {
    const parsed = parseUserImport(text);
    expect(parsed.errors).toEqual(errors);
    expect(parsed.rows.map((row) => row.user.username)).toEqual(names);
  });

  it.each([
    ['five columns', 'ann\tpassword-1\t1\t1\t1', COLUMN_COUNT_MESSAGE],
    ['a user name alone', 'ann', COLUMN_COUNT_MESSAGE],
    ['an empty user name', '  \tpassword-1', USERNAME_MESSAGE],
    ['65 code points', `${ASTRAL.repeat(65)}\tpassword-1`, USERNAME_MESSAGE],
    ['a control character', 'a\u0007b\tpassword-1', USERNAME_MESSAGE],
    ['a short password', 'ann\tseven77', PASSWORD_MESSAGE],
    ['342 Chinese characters (1026 bytes)', `ann\t${'密'.repeat(342)}`, PASSWORD_MESSAGE],
    ['a negative project limit', 'ann\tpassword-1\t-1', '云端项目上限需要是非负整数。'],
    ['a storage limit in exponent form', 'ann\tpassword-1\t\t1e3', '云端容量上限需要是有效的非负 MiB 数值。'],
  ])('refuses %s', (_case, text, message) => {
    expect(parseUserImport(`username\tpassword\n\n${text}`)).toEqual({ rows: [], errors: [{ line: 3, message }] });
  });

  it('reports good and bad lines side by side', () => {
    const { rows, errors } = parseUserImport('ann\tpassword-1\nbob\tshort\ncy\tpassword-3');
    expect(rows.map((row) => row.line)).toEqual([1, 3]);
    expect(errors).toEqual([{ line: 2, message: PASSWORD_MESSAGE }]);
  });
});
