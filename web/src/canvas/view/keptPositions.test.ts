import { describe, it } from 'vitest';
import { canvasPositions } from '../../editing/view';
import { frame, task } from '../../editing/graphs.testing';
import { expectKeptAsPlain } from './kept.testing';
import { FEW_CHANGES } from '../../editing/listChanges';
import { createPositionsKeeper } from './keptPositions';

const f = frame('f', { x: 100, y: 100 });
const a = task('a', { x: 10, y: 20 }, undefined, { parentId: 'f' });
const b = task('b', { x: 500, y: 0 });
const start = [f, a, b];

describe('createPositionsKeeper', () => {
  it('answers what the plain computation answers, edit after edit, reusing the map while no position or parent changed and patching it while a few nodes other than frames moved', () => {
    const moved = { ...f, position: { x: 300, y: 40 } };
    const out = { ...a, parentId: undefined };
    const g = frame('g', { x: -50, y: 60 });
    const many = Array.from({ length: FEW_CHANGES + 1 }, (_, index) => task(`t${index}`, { x: index, y: 0 }));
    expectKeptAsPlain(createPositionsKeeper, canvasPositions, [
      ['the start', start, false],
      ['a selected member', [f, { ...a, selected: true }, b], true],
      ['a renamed node', [f, a, { ...b, data: { ...b.data, title: 'B' } }], true],
      ['a moved node outside frames', [f, a, { ...b, position: { x: 510, y: 5 } }], 'patched'],
      ['a moved member', [f, { ...a, position: { x: 30, y: 40 } }, b], 'patched'],
      ['an equal but new position', [f, a, { ...b, position: { ...b.position } }], 'patched'],
      ['a moved frame', [moved, a, b], false],
      ['the same nodes again', [moved, a, b], true],
      ['a member out of its frame', [moved, out, b], 'patched'],
      ['a node into a frame', [moved, { ...out, parentId: 'f' }, b], 'patched'],
      ['a member whose frame comes after it', [{ ...b, parentId: 'f' }, moved, out], false],
      ['that member moved', [{ ...b, parentId: 'f', position: { x: 1, y: 2 } }, moved, out], 'patched'],
      ['a node into a frame listed after it', [b, moved, out, g], false],
      ['that node moved into another frame listed after it', [{ ...b, parentId: 'g' }, moved, out, g], 'patched'],
      ['a task turned into a frame in its place', [b, moved, { ...frame('a', { x: 7, y: 7 }) }, g], false],
      ['a removed node', [moved, b], false],
      ['many nodes', many, false],
      ['all of them moved', many.map((node) => ({ ...node, position: { x: node.position.x, y: 9 } })), false],
    ]);
  });
});
