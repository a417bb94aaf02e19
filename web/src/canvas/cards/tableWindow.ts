// Which tracks of a large table are drawn: only those in view plus a margin.

/** Rows and columns drawn beyond each side of the visible part of a table. */
export const TABLE_OVERSCAN = 2;

/** Running sums of track sizes: edge i is where track i starts; the last is the total. */
export function trackEdges(sizes: readonly number[]): Float64Array {
  const edges = new Float64Array(sizes.length + 1);
  for (let index = 0; index < sizes.length; index += 1) edges[index + 1] = edges[index] + sizes[index];
  return edges;
}

/** The last track whose start edge is not greater than the position (clamped to the table). */
export function trackAt(edges: Float64Array, position: number): number {
  const count = edges.length - 1;
  if (count <= 0) return -1;
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (edges[middle] <= position) low = middle;
    else high = middle - 1;
  }
  return low;
}

/**
 * Indices to draw on one axis, ascending: the tracks from the one at the offset
 * to the one at offset + length, widened by the overscan and clamped, plus any
 * extra valid indices (the edited cell's track, the track being resized).
 */
export function visibleTracks(
  edges: Float64Array,
  offset: number,
  length: number,
  extra: readonly (number | undefined)[] = [],
  overscan = TABLE_OVERSCAN,
): number[] {
  const count = edges.length - 1;
  if (count <= 0) return [];
  const first = Math.max(0, trackAt(edges, offset) - overscan);
  const last = Math.min(count - 1, trackAt(edges, offset + Math.max(0, length)) + overscan);
  const indices: number[] = [];
  for (let index = first; index <= last; index += 1) indices.push(index);
  const outside = extra.filter(
    (index): index is number => index !== undefined && Number.isInteger(index) && index >= 0 && index < count && (index < first || index > last),
  );
  if (outside.length === 0) return indices;
  return [...new Set([...indices, ...outside])].sort((a, b) => a - b);
}
