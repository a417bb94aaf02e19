// The canvas library measures a node again whenever its element mounts or
// resizes, and then re-runs every store listener, although the canvas gives
// each node its size and handles. A measure that would find exactly what the
// library holds changes nothing, so it is dropped before it reaches the store:
// a pan that mounts cards then spends nothing on them after their layout.

/** A handle as the library holds it. */
export interface HeldHandle {
  id?: string | null;
  position: string;
  x: number;
  y: number;
  width?: number;
  height?: number;
}

/** The parts of a library node that a measure would set. */
export interface MeasuredNode {
  hidden?: boolean;
  extent?: unknown;
  measured: { width?: number; height?: number };
  internals: { handleBounds?: { source: readonly HeldHandle[] | null; target: readonly HeldHandle[] | null } };
}

type Update = { nodeElement: HTMLElement };
type UpdateNodeInternals<U extends Update, P> = (updates: Map<string, U>, params?: P) => void;

export interface MeasuredStore<U extends Update, P> {
  getState(): { nodeLookup: ReadonlyMap<string, MeasuredNode>; transform: readonly [number, number, number]; fitViewQueued?: boolean; updateNodeInternals: UpdateNodeInternals<U, P> };
  setState(partial: { updateNodeInternals: UpdateNodeInternals<U, P> }): void;
}

/** How far, in flow units, a drawn handle may lie from where it is held and still count as there: rounding, not a move. */
const SAME_PLACE = 0.01;

const near = (drawn: number, held: number | undefined) => held !== undefined && Math.abs(drawn - held) <= SAME_PLACE;

/** Whether the element's handles of `type` are those held, where they are held. */
function sameHandles(element: HTMLElement, type: 'source' | 'target', held: readonly HeldHandle[] | null, box: { left: number; top: number }, zoom: number): boolean {
  const drawn = element.querySelectorAll<HTMLElement>(`.${type}`);
  if (drawn.length !== (held?.length ?? 0)) return false;
  for (const handle of drawn) {
    const id = handle.getAttribute('data-handleid');
    const match = held?.find((entry) => (entry.id ?? null) === id);
    if (!match || match.position !== handle.getAttribute('data-handlepos')) return false;
    const at = handle.getBoundingClientRect();
    if (!near((at.left - box.left) / zoom, match.x) || !near((at.top - box.top) / zoom, match.y)) return false;
    if (!near(handle.offsetWidth, match.width) || !near(handle.offsetHeight, match.height)) return false;
  }
  return true;
}

/** Whether measuring `element` would give the library what it already holds for `node`. */
export function measuresAsHeld(node: MeasuredNode, element: HTMLElement, zoom: number): boolean {
  const bounds = node.internals.handleBounds;
  if (node.hidden || node.extent || !bounds) return false;
  const width = element.offsetWidth;
  const height = element.offsetHeight;
  if (!width || !height || width !== node.measured.width || height !== node.measured.height) return false;
  const box = element.getBoundingClientRect();
  return sameHandles(element, 'source', bounds.source, box, zoom) && sameHandles(element, 'target', bounds.target, box, zoom);
}

const patched = new WeakSet<object>();

/**
 * Makes the store drop node measures that would change nothing, once per
 * store. A fit waiting for the first measure gets every one.
 */
export function dropSettledMeasures<U extends Update, P>(store: MeasuredStore<U, P>): void {
  if (patched.has(store)) return;
  patched.add(store);
  const update = store.getState().updateNodeInternals;
  store.setState({
    updateNodeInternals(updates, params) {
      const { nodeLookup, transform, fitViewQueued } = store.getState();
      if (fitViewQueued) return update(updates, params);
      const changing = new Map<string, U>();
      for (const [id, entry] of updates) {
        const node = nodeLookup.get(id);
        if (!node || !measuresAsHeld(node, entry.nodeElement, transform[2])) changing.set(id, entry);
      }
      if (changing.size > 0) update(changing, params);
    },
  });
}
