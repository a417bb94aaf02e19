import { describe, expect, it } from 'vitest';
import { CloudError } from './errors';
import { parseProjectQuota, parseStorageQuota } from './quotas';

function failure(parse: () => unknown): unknown {
  try {
    parse();
  } catch (error) {
    return error;
  }
  return undefined;
}

describe('parseProjectQuota', () => {
  it.each([
    ['', null],
    ['   ', null],
    [' 007 ', 7],
    ['0', 0],
    ['4294967295', 4294967295],
  ])('reads %j as %j', (text, value) => {
    expect(parseProjectQuota(text)).toBe(value);
  });

  it.each(['4294967296', '-1', '1.5', '1e3', '+1', '１', '99999999999999999999'])('refuses %j', (text) => {
    const error = failure(() => parseProjectQuota(text));
    expect(error).toBeInstanceOf(CloudError);
    expect(error).toMatchObject({ code: 'INVALID_QUOTA', message: '云端项目上限需要是非负整数。' });
  });
});

describe('parseStorageQuota', () => {
  it.each([
    ['', null],
    ['0', 0],
    ['0.0', 0],
    ['1.5', 1572864],
    [' 256 ', 268435456],
    ['0.000001', 1],
  ])('reads %j MiB as %j bytes', (text, value) => {
    expect(parseStorageQuota(text)).toBe(value);
  });

  it.each(['0.0000001', '1e3', '-1', '.5', '1.', 'abc', '8589934592'])('refuses %j', (text) => {
    const error = failure(() => parseStorageQuota(text));
    expect(error).toBeInstanceOf(CloudError);
    expect(error).toMatchObject({ code: 'INVALID_STORAGE_QUOTA', message: '云端容量上限需要是有效的非负 MiB 数值。' });
  });
});
