// A read-only map that differs from another in the values of a few keys.
// An edit of one node in a large canvas replaces one record; copying a map of
// every node for that costs more than the rest of the edit's bookkeeping.
import { FEW_CHANGES } from './listChanges';

/** The keys of `base`, some with other values: looked up in `patch` first. */
class PatchedMap<K, V> implements ReadonlyMap<K, V> {
  constructor(
    /** Never itself a patched map, so that a lookup takes at most two steps. */
    readonly base: ReadonlyMap<K, V>,
    /** Only keys of `base`. */
    readonly patch: ReadonlyMap<K, V>,
  ) {}

  get size(): number {
    return this.base.size;
  }

  get(key: K): V | undefined {
    // Most keys are not patched: one miss in the small map, then the base.
    const value = this.patch.get(key);
    return value !== undefined || this.patch.has(key) ? value : this.base.get(key);
  }

  has(key: K): boolean {
    return this.base.has(key);
  }

  forEach(callback: (value: V, key: K, map: ReadonlyMap<K, V>) => void, thisArg?: unknown): void {
    for (const [key, value] of this) callback.call(thisArg, value, key, this);
  }

  *entries(): MapIterator<[K, V]> {
    for (const [key, value] of this.base) yield [key, this.patch.has(key) ? this.patch.get(key)! : value];
  }

  keys(): MapIterator<K> {
    return this.base.keys();
  }

  *values(): MapIterator<V> {
    for (const [, value] of this.entries()) yield value;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }
}

/**
 * The map each result of `patchMap` was made from and the keys given for it,
 * while the result lives. The map it came from is held weakly, so that a run
 * of edits never keeps a chain of maps alive.
 */
const origins = new WeakMap<ReadonlyMap<unknown, unknown>, { from: WeakRef<ReadonlyMap<unknown, unknown>>; keys: ReadonlySet<unknown> }>();

/**
 * The keys whose values may differ between `map` and `from` when `map` was
 * made from `from` by `patchMap`; undefined when it was not. A reader that
 * followed `from` then needs to look again at these keys only.
 */
export function patchedKeys<K, V>(map: ReadonlyMap<K, V>, from: ReadonlyMap<K, V>): ReadonlySet<K> | undefined {
  const origin = origins.get(map as ReadonlyMap<unknown, unknown>);
  return origin?.from.deref() === from ? (origin.keys as ReadonlySet<K>) : undefined;
}

/**
 * `map` with new values for keys it already has, as a map of its own; `map`
 * is left as it was. Few changes over a map are kept beside it rather than
 * copied into a new one. A key `map` lacks is an error: the caller would
 * otherwise get a map that does not list it.
 */
export function patchMap<K, V>(map: ReadonlyMap<K, V>, changes: Iterable<readonly [K, V]>): ReadonlyMap<K, V> {
  const base = map instanceof PatchedMap ? (map.base as ReadonlyMap<K, V>) : map;
  const patch = new Map<K, V>(map instanceof PatchedMap ? (map.patch as ReadonlyMap<K, V>) : undefined);
  const keys = new Set<K>();
  for (const [key, value] of changes) {
    if (!base.has(key)) throw new Error('a patched map keeps the keys it had');
    patch.set(key, value);
    keys.add(key);
  }
  let result: ReadonlyMap<K, V>;
  if (patch.size > FEW_CHANGES) {
    const whole = new Map(base);
    for (const [key, value] of patch) whole.set(key, value);
    result = whole;
  } else result = new PatchedMap(base, patch);
  origins.set(result as ReadonlyMap<unknown, unknown>, { from: new WeakRef(map as ReadonlyMap<unknown, unknown>), keys });
  return result;
}
