// Reading the active canvas and searching the project.
import { z } from 'zod';
import { effectiveNodeStates } from '../../editing/positions';
import { centerOnNode, revealNode, searchNodes } from '../../editing/search';
import { canvasPositions } from '../../editing/view';
import { nodesByIdOf, resolveWire } from '../../editing/wires';
import { PORT_TYPE_COLORS, PORT_TYPES, type Graph, type PortType, type Wire } from '../../model/records';
import { nodeSize } from '../../model/size';
import { defineOperation, id, scope, type AutomationOperation } from '../args';
import { AutomationError } from '../errors';
import { findWire, requireObject } from '../lookups';
import { applyGraphChange, openCanvasLocation, requireActiveCanvas, setActiveViewport } from '../session';

/** The graph's nodes (or one node and its wires) with what the canvas derives for them. */
export function inspectGraph(graph: Graph, nodeId?: string) {
  const states = effectiveNodeStates(graph.nodes);
  const positions = canvasPositions(graph.nodes);
  const nodesById = nodesByIdOf(graph.nodes);
  const nodes = (nodeId === undefined ? graph.nodes : graph.nodes.filter((node) => node.id === nodeId)).map((node) => {
    const state = states.get(node.id);
    return {
      ...node,
      worldPosition: positions.get(node.id),
      size: nodeSize(node),
      effectiveOpacity: state?.opacity ?? node.data.opacity,
      hiddenBy: state?.collapsedAncestor ?? null,
    };
  });
  const wires = nodeId === undefined ? graph.edges : graph.edges.filter((wire) => wire.source === nodeId || wire.target === nodeId);
  const carried = new Set<PortType>();
  const edges = wires.map((wire) => {
    const ends = resolveWire(nodesById, wire);
    if (!ends) return { ...wire };
    if (ends.matches) carried.add(ends.output.type);
    return {
      ...wire,
      outputType: ends.output.type,
      inputType: ends.input.type,
      dashed: !ends.matches,
      color: PORT_TYPE_COLORS[ends.output.type],
    };
  });
  const legend = PORT_TYPES.filter((type) => carried.has(type)).map((type) => ({ type, color: PORT_TYPE_COLORS[type] }));
  return { viewport: graph.viewport, nodes, edges, legend };
}

export function describeWire(graph: Graph, wireId: string) {
  const wire: Wire | undefined = findWire(graph, wireId);
  if (!wire) throw new AutomationError('NOT_FOUND', `找不到连线 ${wireId}`);
  const ends = resolveWire(nodesByIdOf(graph.nodes), wire);
  if (!ends) throw new AutomationError('NOT_FOUND', '连线引用了失效端口。');
  return {
    ...wire,
    color: PORT_TYPE_COLORS[ends.output.type],
    dashed: !ends.matches,
    output: { node: ends.source.data.title, ...ends.output },
    input: { node: ends.target.data.title, ...ends.input },
  };
}

const searchShape = { scope, query: z.string() };

export const INSPECT_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  [
    'graph.inspect',
    defineOperation(
      '查看当前画布的对象、端口和连线，提供 nodeId 时只查看该对象及其连线',
      z.strictObject({ nodeId: id.optional() }),
      (run, args) => {
        const { location, graph } = requireActiveCanvas(run);
        if (args.nodeId !== undefined) requireObject(graph, args.nodeId);
        return { location, ...inspectGraph(graph, args.nodeId) };
      },
    ),
  ],
  [
    'search.nodes',
    defineOperation('按节点名、属性名或 Comment 搜索整个项目', z.strictObject(searchShape), (run, args) => {
      const matches = searchNodes(run.state.project, args.scope, args.query);
      return { total: matches.length, matches };
    }),
  ],
  [
    'search.focus',
    defineOperation(
      '定位搜索结果，index 从 1 开始',
      z.strictObject({ ...searchShape, index: z.number().int().positive().default(1) }),
      (run, args) => {
        const matches = searchNodes(run.state.project, args.scope, args.query);
        const match = matches[args.index - 1];
        if (!match) throw new AutomationError('NOT_FOUND', '找不到对应的搜索结果。');
        openCanvasLocation(run, match.location);
        const graph = applyGraphChange(run, (current) => revealNode(current, match.node.id, args.scope), 'transient');
        const viewport = centerOnNode(graph, match.node.id, run.size);
        if (viewport) setActiveViewport(run, viewport, 'transient');
        return { current: args.index, total: matches.length, match };
      },
    ),
  ],
  ['edge.inspect', defineOperation('查看一条连线的两端属性与线型', z.strictObject({ id }), (run, args) => describeWire(requireActiveCanvas(run).graph, args.id))],
];
