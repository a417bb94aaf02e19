import { describe, expect, it } from 'vitest';
import { reserveDirect, reservedDirect } from './directBudget';

describe('reserveDirect', () => {
  it('grants bitmaps up to the budget in sum, again once released, and releases each once', () => {
    const first = reserveDirect(60, 100);
    const second = reserveDirect(40, 100);
    expect([first, second].every(Boolean)).toBe(true);
    expect(reserveDirect(1, 100)).toBeUndefined();
    first!();
    first!();
    expect(reservedDirect()).toBe(40);
    expect(reserveDirect(61, 100)).toBeUndefined();
    const third = reserveDirect(60, 100);
    expect(third).toBeDefined();
    second!();
    third!();
    expect(reservedDirect()).toBe(0);
  });

  it.each([Number.NaN, -1])('refuses a count of %s', (pixels) => {
    expect(reserveDirect(pixels, 100)).toBeUndefined();
  });
});
