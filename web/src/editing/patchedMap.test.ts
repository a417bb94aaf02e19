import { describe, expect, it } from 'vitest';
import { FEW_CHANGES } from './listChanges';
import { patchMap, patchedKeys } from './patchedMap';

const numbered = (count: number) => new Map(Array.from({ length: count }, (_, index) => [`k${index}`, index] as const));

/** Everything a reader of a map can see, in order. */
function seen(map: ReadonlyMap<string, number>) {
  const viaForEach: [string, number][] = [];
  map.forEach((value, key, self) => {
    expect(self).toBe(map);
    viaForEach.push([key, value]);
  });
  return { size: map.size, entries: [...map], viaForEach, keys: [...map.keys()], values: [...map.values()], entriesCall: [...map.entries()] };
}

/** A plain map with the same changes applied. */
function copied(map: ReadonlyMap<string, number>, ...rounds: [string, number][][]) {
  const copy = new Map(map);
  for (const round of rounds) for (const [key, value] of round) copy.set(key, value);
  return copy;
}

describe('patchMap', () => {
  const base = numbered(200);
  const many = (count: number, from = 0): [string, number][] => Array.from({ length: count }, (_, index) => [`k${from + index}`, -1 - index]);
  it.each<[string, [string, number][][]]>([
    ['no change', [[]]],
    ['one value', [[['k3', 30]]]],
    ['one key twice in one round', [[['k3', 30], ['k3', 31]]]],
    ['rounds on the same key', [[['k3', 30]], [['k3', 31]], [['k3', 32]]]],
    ['rounds on other keys', [[['k3', 30]], [['k199', 1]], [['k0', 7]]]],
    ['as many keys as are kept beside', [many(FEW_CHANGES)]],
    ['rounds that together pass that', [many(FEW_CHANGES - 1), many(2, 150)]],
    ['one round past it, then more', [many(FEW_CHANGES + 1), [['k3', 30]]]],
  ])('reads as a copy would: %s', (_name, rounds) => {
    let map: ReadonlyMap<string, number> = base;
    for (const round of rounds) map = patchMap(map, round);
    const expected = copied(base, ...rounds);
    expect(seen(map)).toEqual(seen(expected));
    for (const key of ['k3', 'k0', 'k199', 'missing']) {
      expect(map.get(key)).toBe(expected.get(key));
      expect(map.has(key)).toBe(expected.has(key));
    }
  });

  it('leaves the maps it was made from as they were', () => {
    const first = patchMap(base, [['k1', 10]]);
    const second = patchMap(first, [['k1', 11], ['k2', 20]]);
    expect([first.get('k1'), first.get('k2'), second.get('k1'), second.get('k2')]).toEqual([10, 2, 11, 20]);
    expect(seen(base)).toEqual(seen(numbered(200)));
  });

  it('names the keys a map was patched at, only against the map it was made from', () => {
    const first = patchMap(base, [['k1', 10]]);
    const second = patchMap(first, [['k2', 20], ['k2', 21]]);
    const flattened = patchMap(second, many(FEW_CHANGES + 1));
    expect([...patchedKeys(first, base)!]).toEqual(['k1']);
    expect([...patchedKeys(second, first)!]).toEqual(['k2']);
    expect(patchedKeys(flattened, second)?.size).toBe(FEW_CHANGES + 1);
    // Not against an older map, another map, or for a map patchMap did not make.
    expect(patchedKeys(second, base)).toBeUndefined();
    expect(patchedKeys(second, new Map(first))).toBeUndefined();
    expect(patchedKeys(base, base)).toBeUndefined();
  });

  it('refuses a key the map lacks', () => {
    expect(() => patchMap(base, [['new', 1]])).toThrow();
    expect(() => patchMap(patchMap(base, [['k1', 1]]), [['new', 1]])).toThrow();
  });
});
