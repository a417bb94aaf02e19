import { describe, expect, it } from 'vitest';
import { sameTabList, type CanvasTab } from './canvasTabs';
import { MAIN_LOCATION } from './locations';

describe('sameTabList', () => {
  const main: CanvasTab = { location: MAIN_LOCATION, title: 'Main' };
  const nested: CanvasTab = { location: { path: ['p'] }, title: 'Packed' };
  const other: CanvasTab = { location: { canvasId: 'c2', path: [] }, title: 'Second' };

  it.each([
    ['the same tabs listed afresh', [main, nested], [{ ...main, location: { path: [] } }, { ...nested, location: { path: ['p'] } }], true],
    ['a renamed tab', [main, nested], [main, { ...nested, title: 'Renamed' }], false],
    ['tabs in another order', [main, nested], [nested, main], false],
    ['a tab more', [main], [main, other], false],
    ['another canvas under the same title', [other], [{ ...other, location: { canvasId: 'c3', path: [] } }], false],
  ])('%s', (_name, a, b, same) => {
    expect(sameTabList(a, b)).toBe(same);
  });
});
