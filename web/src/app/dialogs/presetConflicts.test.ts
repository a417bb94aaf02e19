import { describe, expect, it } from 'vitest';
import { presetConflictRows } from './presetConflicts';

describe('presetConflictRows', () => {
  it.each([
    ['equal titles show no library name', { id: 'a', title: 'Load' }, { id: 'a', title: 'Load' }, { key: 'a', title: 'Load' }],
    [
      'a renamed library preset shows its name',
      { id: 'a', title: 'Load' },
      { id: 'a', title: 'Read file' },
      { key: 'a', title: 'Load', libraryTitle: 'Read file' },
    ],
    ['empty titles fall back to the ids', { id: 'a', title: '' }, { id: 'lib-a', title: 'X' }, { key: 'a', title: 'a', libraryTitle: 'X' }],
    [
      'an untitled library preset shows its id',
      { id: 'a', title: 'Load' },
      { id: 'lib-a', title: '' },
      { key: 'a', title: 'Load', libraryTitle: 'lib-a' },
    ],
    [
      'a library definition without id borrows the project one',
      { id: 'a', title: 'Load' },
      { title: '' },
      { key: 'a', title: 'Load', libraryTitle: 'a' },
    ],
  ])('%s', (_label, embedded, local, expected) => {
    expect(presetConflictRows([{ embedded, local }])).toEqual([expected]);
  });
});
