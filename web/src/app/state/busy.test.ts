import { describe, expect, it } from 'vitest';
import { IDLE, isBlocked, type BusyCondition, type BusyGuard } from './busy';

const blocked = (guard: BusyGuard, condition: BusyCondition) => isBlocked(guard, { ...IDLE, [condition]: true });

describe('busy rules', () => {
  it('blocks nothing while idle', () => {
    for (const guard of ['undo', 'automation', 'nudge', 'shortcut', 'search'] as const) expect(isBlocked(guard, IDLE)).toBe(false);
  });

  it.each<[BusyGuard, BusyCondition, boolean]>([
    ['undo', 'fileOperation', true],
    ['undo', 'drag', true],
    ['undo', 'help', true],
    ['automation', 'help', false],
    ['automation', 'resize', true],
    ['nudge', 'fileOperation', false],
    ['nudge', 'settings', true],
    ['nudge', 'drag', true],
    ['shortcut', 'fileOperation', false],
    ['shortcut', 'drag', false],
    ['shortcut', 'replacePrompt', true],
    ['shortcut', 'leavePrompt', true],
    ['automation', 'leavePrompt', true],
    ['search', 'fileOperation', true],
    ['search', 'drag', false],
    ['search', 'management', true],
  ])('%s with %s: %s', (guard, condition, expected) => {
    expect(blocked(guard, condition)).toBe(expected);
  });
});
