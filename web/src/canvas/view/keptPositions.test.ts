import { describe, expect, it } from 'vitest';
import { canvasPositions } from '../../editing/view';
import { frame, task } from '../../editing/graphs.testing';
import { expectKeptAsPlain } from './kept.testing';
import { createPositionsKeeper, samePlaces } from './keptPositions';

const f = frame('f', { x: 100, y: 100 });
const a = task('a', { x: 10, y: 20 }, undefined, { parentId: 'f' });
const b = task('b', { x: 500, y: 0 });
const start = [f, a, b];

describe('samePlaces', () => {
  it.each([
    ['selected nodes', [{ ...f, selected: true }, { ...a, selected: true }, b], true],
    ['changed data', [f, { ...a, data: { ...a.data, title: 'renamed' } }, b], true],
    ['a moved frame (its member moves too)', [{ ...f, position: { x: 0, y: 0 } }, a, b], false],
    ['an equal but new position', [f, a, { ...b, position: { ...b.position } }], false],
    ['a member taken out of its frame', [f, { ...a, parentId: undefined }, b], false],
    ['another node in the same place', [f, a, { ...b, id: 'c' }], false],
    ['another order', [f, b, a], false],
    ['a removed node', [f, a], false],
  ])('%s', (_name, next, expected) => {
    expect(samePlaces(start, next)).toBe(expected);
  });
});

describe('createPositionsKeeper', () => {
  it('answers what the plain computation answers, edit after edit, reusing the map while no position or parent changed', () => {
    const moved = { ...f, position: { x: 300, y: 40 } };
    expectKeptAsPlain(createPositionsKeeper, canvasPositions, [
      ['the start', start, false],
      ['a selected member', [f, { ...a, selected: true }, b], true],
      ['a renamed node', [f, a, { ...b, data: { ...b.data, title: 'B' } }], true],
      ['a moved frame', [moved, a, b], false],
      ['the same nodes again', [moved, a, b], true],
      ['a member out of its frame', [moved, { ...a, parentId: undefined }, b], false],
      ['a removed node', [moved, b], false],
    ]);
  });
});
