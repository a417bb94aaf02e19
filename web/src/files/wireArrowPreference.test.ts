// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { WIRE_ARROW_KEY, loadWireArrowPreference, saveWireArrowPreference } from './wireArrowPreference';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

it.each([
  [null, 'forward'],
  ['both', 'both'],
  ['parallel', 'parallel'],
  ['Forward', 'forward'],
  [' none', 'forward'],
  ['sideways', 'forward'],
])('reads the stored %j as %s', (stored, expected) => {
  if (stored !== null) localStorage.setItem(WIRE_ARROW_KEY, stored);
  expect(loadWireArrowPreference()).toBe(expected);
});

it('stores the name as plain text and survives a refusing storage', () => {
  saveWireArrowPreference('reverse');
  expect(localStorage.getItem(WIRE_ARROW_KEY)).toBe('reverse');
  vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
    throw new Error('denied');
  });
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
    throw new Error('denied');
  });
  expect(loadWireArrowPreference()).toBe('forward');
  expect(() => saveWireArrowPreference('none')).not.toThrow();
});
