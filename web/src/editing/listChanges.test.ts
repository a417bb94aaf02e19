import { describe, expect, it } from 'vitest';
import { FEW_CHANGES, changedPlaces } from './listChanges';

interface Item {
  id: string;
  value: number;
}

const list = (count: number): Item[] => Array.from({ length: count }, (_, index) => ({ id: `n${index}`, value: 0 }));
const replace = (items: Item[], places: number[], value = 1) => items.map((item, index) => (places.includes(index) ? { ...item, value } : item));

describe('changedPlaces', () => {
  const base = list(100);
  const many = Array.from({ length: FEW_CHANGES }, (_, index) => index);
  it.each<[string, Item[], number[] | undefined]>([
    ['the very same list', base, []],
    ['two records replaced', replace(base, [3, 70]), [3, 70]],
    ['as many replaced as may be patched', replace(base, many), many],
    ['one more than that', replace(base, [...many, 99]), undefined],
    ['a record left', base.slice(1), undefined],
    ['two records swapped', [base[1], base[0], ...base.slice(2)], undefined],
  ])('%s', (_name, next, places) => {
    expect(changedPlaces(base, next)).toEqual(places);
  });

  it('leaves out records that `same` counts as unchanged, without counting them', () => {
    const next = replace(replace(base, many, 0), [99], 2);
    expect(changedPlaces(base, next, (a, b) => a.value === b.value)).toEqual([99]);
  });
});
