// Finding the few records an edit replaced in a long list, so that work kept
// from the list before can be patched rather than done again for every record.

/** Beyond this many replaced records, patching saves too little: the work is done again. */
export const FEW_CHANGES = 64;

/**
 * The places where `next` holds another record than `previous`, when both
 * hold records of the same ids in the same order and at most `FEW_CHANGES`
 * places differ; undefined otherwise. `same` lets two records of one id that
 * are not one object count as unchanged.
 */
export function changedPlaces<T extends { id: string }>(previous: readonly T[], next: readonly T[], same?: (a: T, b: T) => boolean): number[] | undefined {
  if (previous.length !== next.length) return undefined;
  const places: number[] = [];
  for (let index = 0; index < next.length; index += 1) {
    const a = previous[index];
    const b = next[index];
    if (a === b) continue;
    if (a.id !== b.id) return undefined;
    if (same?.(a, b)) continue;
    if (places.length === FEW_CHANGES) return undefined;
    places.push(index);
  }
  return places;
}
