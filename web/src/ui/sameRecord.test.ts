import { describe, expect, it } from 'vitest';
import { sameRecord } from './sameRecord';

describe('sameRecord', () => {
  it('compares nested objects one level deep only', () => {
    expect(sameRecord({ data: { n: 1 }, style: { a: 'x' } }, { data: { n: 1 }, style: { a: 'x' } })).toBe(true);
    expect(sameRecord({ data: { list: [1] } }, { data: { list: [1] } })).toBe(false);
    expect(sameRecord({ data: { n: 1 } }, { data: { n: 1 }, extra: undefined })).toBe(false);
  });
});
