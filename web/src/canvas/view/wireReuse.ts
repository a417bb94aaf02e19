// Keeping drawn wire records stable. The wire projection depends on which
// nodes exist, their data and their parents, never on positions, so a drag
// can keep the previous projection; and a record equal to the previous one is
// reused so that the library skips that wire.
import type { GraphNode, Wire } from '../../model/records';
import type { EffectiveNodeState, NodesById } from '../../editing/positions';
import { projectWires, type WireEdgeRecord, type WireProjection } from '../wires/projection';

/** True when the nodes differ at most in position, size or selection: the wire projection stays valid. */
export function sameWireInputs(previous: readonly GraphNode[], next: readonly GraphNode[]): boolean {
  if (previous === next) return true;
  if (previous.length !== next.length) return false;
  for (let index = 0; index < next.length; index += 1) {
    const a = previous[index];
    const b = next[index];
    if (a === b) continue;
    if (a.id !== b.id || a.type !== b.type || a.data !== b.data || a.parentId !== b.parentId) return false;
  }
  return true;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype;
}

function shallowEqual(a: Record<string, unknown>, b: Record<string, unknown>, nested: boolean): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  for (const key of keys) {
    const x = a[key];
    const y = b[key];
    if (Object.is(x, y)) continue;
    if (!nested || !isPlainObject(x) || !isPlainObject(y) || !shallowEqual(x, y, false)) return false;
  }
  return true;
}

/** Equal records: the same fields, nested plain objects (style, data) compared one level down. */
export function sameRecord(a: object, b: object): boolean {
  return shallowEqual(a as Record<string, unknown>, b as Record<string, unknown>, true);
}

/** `next` with every record equal to the previous one of its id replaced by that previous object. */
export function reuseRecords<T extends { id: string }>(previous: ReadonlyMap<string, T>, next: readonly T[]): T[] {
  return next.map((record) => {
    const old = previous.get(record.id);
    return old && old !== record && sameRecord(old, record) ? old : record;
  });
}

export interface WireProjectorInput {
  nodes: readonly GraphNode[];
  edges: readonly Wire[];
  markerPrefix: string;
  dotTarget?: string;
  cutNodes?: ReadonlySet<string>;
  states: ReadonlyMap<string, EffectiveNodeState>;
  nodesById: NodesById;
  /** Wire names are translated: a language switch redraws them. */
  language: string;
}

/**
 * A wire projection that keeps its previous result while only positions,
 * sizes or node selection changed, and otherwise reuses every unchanged
 * record. One per canvas.
 */
export function createWireProjector(project: typeof projectWires = projectWires): (input: WireProjectorInput) => WireProjection {
  let last: { input: WireProjectorInput; result: WireProjection } | undefined;
  let records = new Map<string, WireEdgeRecord>();
  return (input) => {
    if (
      last &&
      last.input.edges === input.edges &&
      last.input.markerPrefix === input.markerPrefix &&
      last.input.dotTarget === input.dotTarget &&
      last.input.cutNodes === input.cutNodes &&
      last.input.language === input.language &&
      sameWireInputs(last.input.nodes, input.nodes)
    ) {
      last = { input, result: last.result };
      return last.result;
    }
    const fresh = project(input.nodes, input.edges, input);
    const edges = reuseRecords(records, fresh.edges);
    records = new Map(edges.map((edge) => [edge.id, edge]));
    const result = { ...fresh, edges };
    last = { input, result };
    return result;
  };
}
