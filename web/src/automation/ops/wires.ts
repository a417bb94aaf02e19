// Wires, dots and the selection of the active canvas.
import { z } from 'zod';
import { deleteSelection } from '../../editing/deleting';
import { setSelection } from '../../editing/selection';
import { connectWire, insertDotIntoWire, setWireArrow } from '../../editing/wires';
import { createId } from '../../model/ids';
import type { Graph, Wire } from '../../model/records';
import { arrow, defineOperation, id, idList, NO_ARGUMENTS, type AutomationOperation } from '../args';
import { AutomationError, requireCondition, type AutomationErrorCode } from '../errors';
import { requireObject } from '../lookups';
import { applyGraphChange, requireActiveCanvas } from '../session';

function requireWires(graph: Graph, ids: readonly string[], code: AutomationErrorCode): void {
  const present = new Set(graph.edges.map((wire) => wire.id));
  for (const wireId of ids) if (!present.has(wireId)) throw new AutomationError(code, `找不到连线 ${wireId}`);
}

export const WIRE_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  [
    'edge.connect',
    defineOperation(
      '从输出端口连接到输入端口并替换目标输入上的原连线，不同类型形成虚线',
      z.strictObject({ id: id.optional(), source: id, sourceHandle: id, target: id, targetHandle: id, arrow: arrow.optional() }),
      (run, args) => {
        requireActiveCanvas(run);
        const wire: Wire = {
          id: args.id ?? createId('link'),
          source: args.source,
          target: args.target,
          sourceHandle: args.sourceHandle,
          targetHandle: args.targetHandle,
          arrow: args.arrow ?? run.state.view.wireArrow,
        };
        const before = run.state.project;
        applyGraphChange(run, (graph) => connectWire(graph, wire));
        requireCondition(run.state.project !== before, '连接端点无效，连线重复或 ID 已存在。');
        return wire;
      },
    ),
  ],
  [
    'dot.insert',
    defineOperation(
      '把未连接的 Dot 插入一条连线，保持原有输入端连接',
      z.strictObject({ id, edgeId: id, nextEdgeId: id.optional() }),
      (run, args) => {
        requireActiveCanvas(run);
        const nextEdgeId = args.nextEdgeId ?? createId('link');
        const before = run.state.project;
        applyGraphChange(run, (graph) => insertDotIntoWire(graph, args.id, args.edgeId, nextEdgeId));
        requireCondition(run.state.project !== before, '请选择未连接的 Dot 和一条有效连线，并使用新的连线 ID。');
        return { id: args.id, edgeId: args.edgeId, nextEdgeId };
      },
    ),
  ],
  [
    'edge.update',
    defineOperation('批量设置连线的箭头样式', z.strictObject({ ids: idList, arrow }), (run, args) => {
      requireWires(requireActiveCanvas(run).graph, args.ids, 'CONFLICT');
      applyGraphChange(run, (graph) => setWireArrow(graph, args.ids, args.arrow));
      return { ids: args.ids, arrow: args.arrow };
    }),
  ],
  [
    'edge.remove',
    defineOperation('按 ID 删除一条或多条连线', z.strictObject({ ids: idList }), (run, args) => {
      requireWires(requireActiveCanvas(run).graph, args.ids, 'NOT_FOUND');
      const removed = new Set(args.ids);
      applyGraphChange(run, (graph) => ({ ...graph, edges: graph.edges.filter((wire) => !removed.has(wire.id)) }));
      return args.ids;
    }),
  ],
  [
    'selection.set',
    defineOperation(
      '按对象和连线 ID 批量选择，省略列表表示空选区',
      z.strictObject({ nodes: z.array(id).default([]), edges: z.array(id).default([]) }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        for (const nodeId of args.nodes) requireObject(graph, nodeId);
        requireWires(graph, args.edges, 'NOT_FOUND');
        applyGraphChange(run, (current) => setSelection(current, args.nodes, args.edges), 'transient');
        return { nodes: args.nodes, edges: args.edges };
      },
    ),
  ],
  [
    'selection.delete',
    defineOperation('删除选区中的节点、分组和连线，保护内部接口', NO_ARGUMENTS, (run) => {
      applyGraphChange(run, deleteSelection);
      return null;
    }),
  ],
];
