// Keeping drawn wire records stable. The wire projection depends on which
// nodes exist, their data and their parents, never on positions, so a drag
// can keep the previous projection; and a record equal to the previous one is
// reused so that the library skips that wire.
import type { GraphNode, Wire } from '../../model/records';
import { effectiveNodeStates, nodeState, type EffectiveNodeState, type NodesById } from '../../editing/positions';
import { changedPlaces } from '../../editing/listChanges';
import { patchMap } from '../../editing/patchedMap';
import { nodesByIdOf } from '../../editing/wires';
import { sameRecord } from '../../ui/sameRecord';
import { sameNodesBy } from './keptPositions';
import { assembleWires, projectWire, wireContext, type ProjectedWire, type WireProjection } from '../wires/projection';

/** True when the nodes differ at most in position, size or selection: the wire projection stays valid. */
export function sameWireInputs(previous: readonly GraphNode[], next: readonly GraphNode[]): boolean {
  return sameNodesBy(previous, next, (a, b) => a.type === b.type && a.data === b.data && a.parentId === b.parentId);
}

/**
 * The nodes whose data alone changed, by id, when that cannot change how
 * any other node's wires are drawn: the same nodes in the same order, no new
 * type or parent and no frame among them (a frame's data decides whether its
 * members' wires are hidden). Undefined otherwise, or for more than `FEW_CHANGES`.
 */
function dataEdits(previous: readonly GraphNode[], next: readonly GraphNode[]): Map<string, GraphNode> | undefined {
  const places = changedPlaces(previous, next, (a, b) => a.data === b.data && a.type === b.type && a.parentId === b.parentId);
  if (!places) return undefined;
  const edited = new Map<string, GraphNode>();
  for (const index of places) {
    const a = previous[index];
    const b = next[index];
    if (a.type !== b.type || a.parentId !== b.parentId || b.type === 'frame') return undefined;
    edited.set(b.id, b);
  }
  return edited;
}

/**
 * Effective node states (`effectiveNodeStates`) that are worked out again
 * only when they can change: they depend on which nodes exist, their data and
 * their parents, so while nodes only move, resize or are selected the
 * previous map is answered, the very same object; while a few nodes other
 * than frames have new data, only their own states are worked out again (no
 * node lies inside them), patched over the previous map.
 */
export function createNodeStatesKeeper(compute: typeof effectiveNodeStates = effectiveNodeStates): (nodes: readonly GraphNode[]) => ReadonlyMap<string, EffectiveNodeState> {
  let last: { nodes: readonly GraphNode[]; result: ReadonlyMap<string, EffectiveNodeState> } | undefined;
  return (nodes) => {
    let result: ReadonlyMap<string, EffectiveNodeState>;
    const same = last !== undefined && sameWireInputs(last.nodes, nodes);
    const edited = last && !same ? dataEdits(last.nodes, nodes) : undefined;
    if (same) result = last!.result;
    else if (edited) {
      const previous = last!.result;
      // No edited node is a frame, so none is another's parent.
      result = patchMap(
        previous,
        [...edited.values()].map((node) => [node.id, nodeState(node, node.parentId === undefined ? undefined : previous.get(node.parentId))] as const),
      );
    } else result = compute(nodes);
    last = { nodes, result };
    return result;
  };
}

export interface WireProjectorInput {
  nodes: readonly GraphNode[];
  edges: readonly Wire[];
  markerPrefix: string;
  dotTarget?: string;
  cutNodes?: ReadonlySet<string>;
  states: ReadonlyMap<string, EffectiveNodeState>;
  /** Looked up from `nodes` when absent, and only when wires are projected again. */
  nodesById?: NodesById;
  /** Wire names are translated: a language switch redraws them. */
  language: string;
}

/** What one wire's drawing was made from. */
interface WireEntry {
  wire: Wire;
  sourceData: unknown;
  targetData: unknown;
  sourceHidden: string | undefined;
  targetHidden: string | undefined;
  dotTarget: boolean;
  cut: boolean;
  projected: ProjectedWire;
}

function sameEntry(a: WireEntry, b: Omit<WireEntry, 'projected'>): boolean {
  return (
    a.wire === b.wire &&
    a.sourceData === b.sourceData &&
    a.targetData === b.targetData &&
    a.sourceHidden === b.sourceHidden &&
    a.targetHidden === b.targetHidden &&
    a.dotTarget === b.dotTarget &&
    a.cut === b.cut
  );
}

const wiresByNodeCache = new WeakMap<readonly Wire[], Map<string, Wire[]>>();

/** The wires at each node, cached per wire list. */
function wiresByNodeOf(wires: readonly Wire[]): Map<string, Wire[]> {
  let index = wiresByNodeCache.get(wires);
  if (!index) {
    index = new Map();
    for (const wire of wires) {
      for (const end of wire.source === wire.target ? [wire.source] : [wire.source, wire.target]) {
        const list = index.get(end);
        if (list) list.push(wire);
        else index.set(end, [wire]);
      }
    }
    wiresByNodeCache.set(wires, index);
  }
  return index;
}

/**
 * A wire projection for one canvas that redoes only what changed: it keeps
 * its previous result while only positions, sizes or node selection changed;
 * otherwise a wire is projected again only when the wire, the data of its end
 * nodes or their collapsed frames changed, and a record equal to the previous
 * one is kept. When every record is kept, so is the whole result, and the
 * canvas library is handed the very same wire list. While a few nodes' data
 * alone changed (a title being typed), only their wires are looked at.
 */
export function createWireProjector(project: typeof projectWire = projectWire): (input: WireProjectorInput) => WireProjection {
  let last: { input: WireProjectorInput; result: WireProjection } | undefined;
  let entries = new Map<string, WireEntry>();
  return (input) => {
    const previous = last;
    if (
      previous &&
      previous.input.edges === input.edges &&
      previous.input.markerPrefix === input.markerPrefix &&
      previous.input.dotTarget === input.dotTarget &&
      previous.input.cutNodes === input.cutNodes &&
      previous.input.language === input.language &&
      sameWireInputs(previous.input.nodes, input.nodes)
    ) {
      last = { input, result: previous.result };
      return previous.result;
    }
    // Names and markers are in every record.
    const reusable = previous?.input.language === input.language && previous.input.markerPrefix === input.markerPrefix;
    const nodesById = input.nodesById ?? nodesByIdOf(input.nodes);
    const context = wireContext(input.nodes, { ...input, nodesById });
    const { states, cutNodes } = input;
    const entryOf = (wire: Wire, old: WireEntry | undefined): WireEntry => {
      const key = {
        wire,
        sourceData: nodesById.get(wire.source)?.data,
        targetData: nodesById.get(wire.target)?.data,
        sourceHidden: states.get(wire.source)?.collapsedAncestor,
        targetHidden: states.get(wire.target)?.collapsedAncestor,
        dotTarget: input.dotTarget === wire.id,
        cut: cutNodes !== undefined && (cutNodes.has(wire.source) || cutNodes.has(wire.target)),
      };
      if (old && sameEntry(old, key)) return old;
      const fresh = project(wire, context);
      const record = old && sameRecord(old.projected.record, fresh.record) ? old.projected.record : fresh.record;
      return { ...key, projected: record === fresh.record ? fresh : { ...fresh, record } };
    };

    const edited =
      previous && reusable && previous.input.edges === input.edges && previous.input.dotTarget === input.dotTarget && previous.input.cutNodes === input.cutNodes
        ? dataEdits(previous.input.nodes, input.nodes)
        : undefined;
    if (edited) {
      // Every other wire keeps its entry: its ends, their data and whether they are hidden are as they were.
      let changed = false;
      const byNode = wiresByNodeOf(input.edges);
      for (const id of edited.keys()) {
        for (const wire of byNode.get(id) ?? []) {
          const old = entries.get(wire.id)!;
          const entry = entryOf(wire, old);
          if (entry === old) continue;
          entries.set(wire.id, entry);
          if (entry.projected.record !== old.projected.record) changed = true;
        }
      }
      const result = changed ? assembleWires(input.edges.map((wire) => entries.get(wire.id)!.projected)) : previous!.result;
      last = { input, result };
      return result;
    }

    const next = new Map<string, WireEntry>();
    const projected: ProjectedWire[] = [];
    let changed = !previous || previous.result.edges.length !== input.edges.length;
    input.edges.forEach((wire, index) => {
      const entry = entryOf(wire, reusable ? entries.get(wire.id) : undefined);
      next.set(wire.id, entry);
      projected.push(entry.projected);
      if (!changed && previous!.result.edges[index] !== entry.projected.record) changed = true;
    });
    entries = next;
    // Equal records mean equal proxy handles and legend: they come from the same ports.
    const result = changed || !previous ? assembleWires(projected) : previous.result;
    last = { input, result };
    return result;
  };
}
