import { describe, expect, it } from 'vitest';
import { pointerOptions, zoomPercent } from './options';

describe('pointerOptions', () => {
  it.each([
    ['the pointer tool', false, 'pointer', { selectionOnDrag: true, panOnDrag: [1], selectNodesOnDrag: true }],
    ['the hand tool', false, 'hand', { selectionOnDrag: false, panOnDrag: [0, 1], selectNodesOnDrag: true }],
    ['tap-select in the compact layout', true, 'pointer', { selectionOnDrag: false, panOnDrag: [0, 1], selectNodesOnDrag: false }],
    ['the compact hand tool', true, 'hand', { selectionOnDrag: false, panOnDrag: [0, 1], selectNodesOnDrag: true }],
  ] as const)('with %s', (_name, compact, tool, expected) => {
    expect(pointerOptions(compact, tool)).toEqual(expected);
  });
});

describe('zoomPercent', () => {
  it('rounds the zoom to whole percent', () => {
    expect([0.12, 1, 1.006, 2.996].map(zoomPercent)).toEqual(['12%', '100%', '101%', '300%']);
  });
});
