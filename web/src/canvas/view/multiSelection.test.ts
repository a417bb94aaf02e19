import { describe, expect, it } from 'vitest';
import { followKey, followPress, type MultiSelectionStore } from './multiSelection';

function store(active: boolean) {
  const writes: boolean[] = [];
  const api: MultiSelectionStore = {
    getState: () => ({ multiSelectionActive: active }),
    setState: ({ multiSelectionActive }) => {
      active = multiSelectionActive;
      writes.push(multiSelectionActive);
    },
  };
  return { api, writes, active: () => active };
}

const none = { ctrlKey: false, metaKey: false, shiftKey: false };

describe('the multi-selection flag follows the event that selects', () => {
  it.each([
    ['a plain press clears it', true, none, false],
    ['Control sets it', false, { ...none, ctrlKey: true }, true],
    ['Meta sets it', false, { ...none, metaKey: true }, true],
    ['Shift sets it', false, { ...none, shiftKey: true }, true],
  ])('%s', (_name, before, modifiers, after) => {
    const flag = store(before);
    followPress(flag.api, modifiers);
    expect([flag.active(), flag.writes]).toEqual([after, [after]]);
  });

  it('leaves the store alone when the flag already agrees', () => {
    for (const [before, modifiers] of [[false, none], [true, { ...none, ctrlKey: true }]] as const) {
      const flag = store(before);
      followPress(flag.api, modifiers);
      expect(flag.writes).toEqual([]);
    }
  });

  it('is set by the keys that select a focused item, and by no other key', () => {
    for (const key of ['Enter', ' ', 'Escape']) {
      const flag = store(false);
      followKey(flag.api, { ...none, shiftKey: true, key });
      expect(flag.active()).toBe(true);
    }
    for (const key of ['Control', 'z', 'ArrowRight', 'Delete']) {
      const flag = store(false);
      followKey(flag.api, { ...none, ctrlKey: true, key });
      expect(flag.writes).toEqual([]);
    }
  });
});
