import type { Edge } from '@xyflow/react';
import { PORT_TYPES, PORT_TYPE_COLORS, type GraphNode, type Port, type PortType, type Wire, type WireArrow } from '../../model/records';
import { effectiveNodeStates, type EffectiveNodeState, type NodesById } from '../../editing/positions';
import { nodesByIdOf, resolveWire } from '../../editing/wires';
import { translate } from '../../i18n';
import { accentStyle } from '../widgets/accent';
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

function proxiesOf(proxies: Map<string, FrameProxies>, frameId: string): FrameProxies {
  let entry = proxies.get(frameId);
  if (!entry) {
    entry = { proxyInputs: [], proxyOutputs: [] };
    proxies.set(frameId, entry);
  }
  return entry;
}

function isDot(node: GraphNode): boolean {
  return node.type === 'task' && node.data.kind === 'dot';
}

/**
 * The drawn wire of every document wire, the proxy handles of collapsed frames
 * and the legend's types, in one pass over the wires. Ends inside a collapsed
 * frame are rerouted to its outermost collapsed ancestor; a wire with both ends
 * inside the same one is hidden.
 */
export function projectWires(nodes: readonly GraphNode[], wires: readonly Wire[], options: WireProjectionOptions): WireProjection {
  const nodesById = options.nodesById ?? nodesByIdOf(nodes);
  const states = options.states ?? effectiveNodeStates(nodes);
  const proxies = new Map<string, FrameProxies>();
  const legend = new Set<PortType>();
  const prefix = translate('连线：');

  const edges = wires.map((wire): WireEdgeRecord => {
    const ends = resolveWire(nodesById, wire);
    const sourceHidden = states.get(wire.source)?.collapsedAncestor;
    const targetHidden = states.get(wire.target)?.collapsedAncestor;
    const hidden = !ends || (sourceHidden !== undefined && sourceHidden === targetHidden);
    const outputType = ends?.output.type ?? 'list';
    if (ends?.matches) legend.add(outputType);

    let { source, sourceHandle, target, targetHandle } = wire;
    if (ends && !hidden) {
      if (sourceHidden !== undefined) {
        source = sourceHidden;
        sourceHandle = proxyHandleId('outputs', wire.id);
        proxiesOf(proxies, sourceHidden).proxyOutputs.push({ ...ends.output, id: sourceHandle });
      }
      if (targetHidden !== undefined) {
        target = targetHidden;
        targetHandle = proxyHandleId('inputs', wire.id);
        proxiesOf(proxies, targetHidden).proxyInputs.push({ ...ends.input, id: targetHandle });
      }
    }

    let className = ends && !ends.matches ? 'wire-different' : 'wire-same';
    if (options.dotTarget === wire.id) className += ' wire-dot-target';
    if (options.cutNodes && (options.cutNodes.has(wire.source) || options.cutNodes.has(wire.target))) className += ' wire-cut';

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
        marker: `${options.markerPrefix}-${outputType}`,
        dotSource: ends !== undefined && sourceHidden === undefined && isDot(ends.source),
        dotTarget: ends !== undefined && targetHidden === undefined && isDot(ends.target),
      },
    };
    if (ends) record.ariaLabel = prefix + wireLabel(ends, wire.arrow);
    return record;
  });

  return { edges, proxies, legendTypes: PORT_TYPES.filter((type) => legend.has(type)) };
}
