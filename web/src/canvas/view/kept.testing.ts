import { expect, vi } from 'vitest';
import type { GraphNode } from '../../model/records';

/**
 * Feeds a keeper one node list after another and checks each answer against
 * the plain computation on the same list: equal always, and the previous
 * object itself, without computing, exactly where `reused` is true; where it
 * is "patched", a new object made without the plain computation.
 */
export function expectKeptAsPlain<R, T extends R>(
  createKeeper: (compute: (nodes: readonly GraphNode[]) => T) => (nodes: readonly GraphNode[]) => R,
  plain: (nodes: readonly GraphNode[]) => T,
  versions: readonly (readonly [name: string, nodes: readonly GraphNode[], reused: boolean | 'patched'])[],
): void {
  const compute = vi.fn(plain);
  const keep = createKeeper(compute);
  let previous: R | undefined;
  for (const [name, nodes, reused] of versions) {
    const calls = compute.mock.calls.length;
    const result = keep(nodes);
    // A map is compared by what it lists, whatever kind of map holds it.
    const seen = (value: unknown) => (value !== null && typeof value === 'object' && 'get' in value && Symbol.iterator in value ? [...(value as Iterable<unknown>)] : value);
    expect(seen(result), name).toEqual(seen(plain(nodes)));
    expect(compute.mock.calls.length - calls, name).toBe(reused ? 0 : 1);
    if (reused === true) expect(result, name).toBe(previous);
    if (reused === 'patched') expect(result, name).not.toBe(previous);
    previous = result;
  }
}
