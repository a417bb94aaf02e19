import { describe, expect, it } from 'vitest';
import type { SearchMatch } from '../../editing/search';
import { f3Direction, keyboardLift, matchSnippet, stepIndex, visibleSuggestions } from './searchView';

describe('matchSnippet', () => {
  it.each([
    ['a short text whole', 'find value here', 5, 5, { leading: false, before: 'find ', match: 'value', after: ' here', trailing: false }],
    [
      'a long text cut 16 before and 36 after',
      `${'a'.repeat(20)}HIT${'b'.repeat(40)}`,
      20,
      3,
      { leading: true, before: 'a'.repeat(16), match: 'HIT', after: 'b'.repeat(36), trailing: true },
    ],
  ])('shows %s', (_name, text, offset, length, expected) => {
    expect(matchSnippet(text, offset, length)).toEqual(expected);
  });

  it('never cuts a character outside the basic plane in half', () => {
    // 16 units before the match fall on the second half of the emoji; the snippet takes the whole emoji.
    const text = `${'x'.repeat(14)}😀${'y'.repeat(15)}m`;
    const snippet = matchSnippet(text, 31, 1);
    expect(snippet.before).toBe(`😀${'y'.repeat(15)}`);
    expect(snippet.leading).toBe(true);
  });
});

describe('visibleSuggestions', () => {
  const matches = (count: number) => Array.from({ length: count }, (_, index) => ({ key: String(index) }) as SearchMatch);

  it.each([
    [10, 10, 0],
    [11, 9, 2],
    [0, 0, 0],
  ])('with %i matches shows %i and summarises %i', (count, shown, more) => {
    const result = visibleSuggestions(matches(count));
    expect([result.shown.length, result.more]).toEqual([shown, more]);
  });
});

describe('stepIndex', () => {
  it.each([
    [-1, 5, 1, 0],
    [-1, 5, -1, 4],
    [4, 5, 1, 0],
    [0, 5, -1, 4],
    [2, 5, 1, 3],
    [-1, 0, 1, -1],
  ] as const)('from %i of %i by %i is %i', (current, count, direction, expected) => {
    expect(stepIndex(current, count, direction)).toBe(expected);
  });
});

describe('f3Direction', () => {
  const key = (init: Partial<KeyboardEvent> = {}) =>
    ({ key: 'F3', altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, defaultPrevented: false, isComposing: false, keyCode: 114, ...init }) as KeyboardEvent;

  it('steps forward, and back with Shift', () => {
    expect(f3Direction(key(), false)).toBe(1);
    expect(f3Direction(key({ shiftKey: true }), false)).toBe(-1);
  });

  it.each([
    ['while blocked', key(), true],
    ['once handled', key({ defaultPrevented: true }), false],
    ['while composing', key({ isComposing: true }), false],
    ['for the composition key code', key({ keyCode: 229 }), false],
    ['for another key', key({ key: 'F4' }), false],
    ['with Ctrl', key({ ctrlKey: true }), false],
    ['with Alt', key({ altKey: true }), false],
    ['with Meta', key({ metaKey: true }), false],
  ])('ignores F3 %s', (_name, event, blocked) => {
    expect(f3Direction(event, blocked)).toBeUndefined();
  });
});

describe('keyboardLift', () => {
  it.each([
    [800, 900, 0],
    [900, 900, 0],
    [900, 600, 300],
    [600.4, 600, 1],
  ])('a form ending at %f over a view ending at %f is lifted %f', (bottom, visible, lift) => {
    expect(keyboardLift(bottom, visible)).toBe(lift);
  });
});
