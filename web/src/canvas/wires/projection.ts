import type { Edge } from '@xyflow/react';
import { PORT_TYPES, PORT_TYPE_COLORS, type GraphNode, type Port, type PortType, type Wire, type WireArrow } from '../../model/records';
import { effectiveNodeStates, type EffectiveNodeState, type NodesById } from '../../editing/positions';
import { nodesByIdOf, resolveWire } from '../../editing/wires';
import { translate } from '../../i18n';
import { accentStyle } from '../../ui/accent';
import { wireLabel } from './wireLabel';

/** Drawn wires sit above frames (-1) and below task nodes (2). */
export const WIRE_Z_INDEX = 1;
/** The invisible band around a wire that catches the pointer. */
export const WIRE_INTERACTION_WIDTH = 23;

/** What `WireEdge` reads from a drawn wire's `data`. */
export interface WireEdgeData extends Record<string, unknown> {
  arrow: WireArrow;
  /** Marker id of the output port's type: prefix + "-" + type. */
  marker: string;
  /** The output end is a dot that was not rerouted: its markers stop short of the dot. */
  dotSource: boolean;
  dotTarget: boolean;
}

export type WireEdgeRecord = Edge<WireEdgeData, 'wire'> & { arrow: WireArrow };

/** Handles of a collapsed frame, one per wire end hidden inside it, in wire order. */
export interface FrameProxies {
  proxyInputs: Port[];
  proxyOutputs: Port[];
}

export interface WireProjection {
  edges: WireEdgeRecord[];
  /** By frame id; only collapsed frames that reroute at least one wire. */
  proxies: Map<string, FrameProxies>;
  /** Output types of resolvable wires whose port types match, in `PORT_TYPES` order. */
  legendTypes: PortType[];
}

export interface WireProjectionOptions {
  markerPrefix: string;
  /** The wire a dragged dot hovers over. */
  dotTarget?: string;
  /** Nodes marked for a pending cut. */
  cutNodes?: ReadonlySet<string>;
  /** Precomputed for these nodes; computed here when absent. */
  states?: ReadonlyMap<string, EffectiveNodeState>;
  nodesById?: NodesById;
}

export function proxyHandleId(side: 'inputs' | 'outputs', wireId: string): string {
  return `${side}-${wireId}`;
}

function isDot(node: GraphNode): boolean {
  return node.type === 'task' && node.data.kind === 'dot';
}

/** What the projection of one wire needs besides the wire: shared by all wires of one pass. */
export interface WireContext {
  nodesById: NodesById;
  states: ReadonlyMap<string, EffectiveNodeState>;
  markerPrefix: string;
  dotTarget?: string;
  cutNodes?: ReadonlySet<string>;
  /** The translated name prefix of every wire. */
  namePrefix: string;
}

/** A proxy handle one wire end adds to a collapsed frame. */
export interface ProxyEnd {
  frameId: string;
  side: 'inputs' | 'outputs';
  port: Port;
}

/** What one wire contributes to a projection. */
export interface ProjectedWire {
  record: WireEdgeRecord;
  /** Proxy handles for ends inside a collapsed frame, source end first. */
  proxyEnds: ProxyEnd[];
  /** The output type, when it counts for the legend. */
  legendType?: PortType;
}

const NO_PROXY_ENDS: ProxyEnd[] = [];

/**
 * The drawn wire of one document wire. An end inside a collapsed frame is
 * rerouted to its outermost collapsed ancestor; a wire with both ends inside
 * the same one is hidden.
 */
export function projectWire(wire: Wire, context: WireContext): ProjectedWire {
  const { nodesById, states, cutNodes } = context;
  const ends = resolveWire(nodesById, wire);
  const sourceHidden = states.get(wire.source)?.collapsedAncestor;
  const targetHidden = states.get(wire.target)?.collapsedAncestor;
  const hidden = !ends || (sourceHidden !== undefined && sourceHidden === targetHidden);
  const outputType = ends?.output.type ?? 'list';

  let { source, sourceHandle, target, targetHandle } = wire;
  let proxyEnds = NO_PROXY_ENDS;
  if (ends && !hidden) {
    if (sourceHidden !== undefined) {
      source = sourceHidden;
      sourceHandle = proxyHandleId('outputs', wire.id);
      proxyEnds = [{ frameId: sourceHidden, side: 'outputs', port: { ...ends.output, id: sourceHandle } }];
    }
    if (targetHidden !== undefined) {
      target = targetHidden;
      targetHandle = proxyHandleId('inputs', wire.id);
      proxyEnds = [...proxyEnds, { frameId: targetHidden, side: 'inputs', port: { ...ends.input, id: targetHandle } }];
    }
  }

  let className = ends && !ends.matches ? 'wire-different' : 'wire-same';
  if (context.dotTarget === wire.id) className += ' wire-dot-target';
  if (cutNodes && (cutNodes.has(wire.source) || cutNodes.has(wire.target))) className += ' wire-cut';

  const record: WireEdgeRecord = {
    ...wire,
    source,
    sourceHandle,
    target,
    targetHandle,
    type: 'wire',
    hidden,
    zIndex: WIRE_Z_INDEX,
    interactionWidth: WIRE_INTERACTION_WIDTH,
    className,
    style: accentStyle(PORT_TYPE_COLORS[outputType]),
    data: {
      arrow: wire.arrow,
      marker: `${context.markerPrefix}-${outputType}`,
      dotSource: ends !== undefined && sourceHidden === undefined && isDot(ends.source),
      dotTarget: ends !== undefined && targetHidden === undefined && isDot(ends.target),
    },
  };
  if (ends) record.ariaLabel = context.namePrefix + wireLabel(ends, wire.arrow);
  return ends?.matches ? { record, proxyEnds, legendType: outputType } : { record, proxyEnds };
}

/** The projection from the wires' own contributions, in wire order. */
export function assembleWires(projected: readonly ProjectedWire[], edges: WireEdgeRecord[] = projected.map((wire) => wire.record)): WireProjection {
  const proxies = new Map<string, FrameProxies>();
  const legend = new Set<PortType>();
  for (const wire of projected) {
    if (wire.legendType) legend.add(wire.legendType);
    for (const end of wire.proxyEnds) {
      let entry = proxies.get(end.frameId);
      if (!entry) {
        entry = { proxyInputs: [], proxyOutputs: [] };
        proxies.set(end.frameId, entry);
      }
      (end.side === 'inputs' ? entry.proxyInputs : entry.proxyOutputs).push(end.port);
    }
  }
  return { edges, proxies, legendTypes: PORT_TYPES.filter((type) => legend.has(type)) };
}

export function wireContext(nodes: readonly GraphNode[], options: WireProjectionOptions): WireContext {
  return {
    nodesById: options.nodesById ?? nodesByIdOf(nodes),
    states: options.states ?? effectiveNodeStates(nodes),
    markerPrefix: options.markerPrefix,
    dotTarget: options.dotTarget,
    cutNodes: options.cutNodes,
    namePrefix: translate('连线：'),
  };
}

/**
 * The drawn wire of every document wire, the proxy handles of collapsed frames
 * and the legend's types, in one pass over the wires.
 */
export function projectWires(nodes: readonly GraphNode[], wires: readonly Wire[], options: WireProjectionOptions): WireProjection {
  const context = wireContext(nodes, options);
  return assembleWires(wires.map((wire) => projectWire(wire, context)));
}
