/** Screen pixels a port row must move before a press becomes a reorder drag. */
export const REORDER_THRESHOLD = 4;

/** Target index of a row dragged by `dy` screen pixels, rounded to the nearest row and clamped. */
export function reorderTarget(startIndex: number, dy: number, rowHeight: number, count: number): number {
  const target = Math.round(startIndex + dy / rowHeight);
  return Math.max(0, Math.min(count - 1, target));
}

export type ReorderMark = 'reorder-source' | 'reorder-before' | 'reorder-after';

/** Class a row carries while a reorder drag runs. */
export function reorderMark(index: number, source: number, target: number): ReorderMark | undefined {
  if (index === source) return 'reorder-source';
  if (index !== target) return undefined;
  return target > source ? 'reorder-after' : 'reorder-before';
}
