// Frames on the active canvas, and packing nodes into a packed node.
import { z } from 'zod';
import { deleteNodes } from '../../editing/deleting';
import { groupSelection, moveNodeToFrame } from '../../editing/grouping';
import { updateFrameData } from '../../editing/nodeData';
import { packSelection } from '../../editing/packing';
import { fitFrames } from '../../editing/positions';
import { selectedTaskNodes, setSelection } from '../../editing/selection';
import { createId } from '../../model/ids';
import type { FrameData, Graph, TaskNode } from '../../model/records';
import { defineCommand, id, idList, lookShape, point, type AutomationCommand } from '../args';
import { requireCondition } from '../errors';
import { requireFrame, requireObject } from '../lookups';
import { applyGraphChange, requireActiveCanvas } from '../session';

const look = z.strictObject(lookShape);

function lookPatch(args: z.output<typeof look>): Partial<FrameData> {
  const patch: Partial<FrameData> = {};
  if (args.title !== undefined) patch.title = args.title;
  if (args.color !== undefined) patch.color = args.color;
  if (args.opacity !== undefined) patch.opacity = args.opacity;
  return patch;
}

function requireNewId(graph: Graph, nodeId: string): void {
  requireCondition(!graph.nodes.some((node) => node.id === nodeId), `对象 ID 已存在 ${nodeId}`);
}

export const GROUP_COMMANDS: readonly (readonly [string, AutomationCommand])[] = [
  [
    'group.create',
    defineCommand(
      '创建分组，members 可包含节点或分组，省略时使用选区',
      z.strictObject({ ...lookShape, id: id.optional(), members: z.array(id).optional(), at: point.default({ x: 0, y: 0 }) }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        const frameId = args.id ?? createId('group');
        requireNewId(graph, frameId);
        const members = args.members ?? graph.nodes.filter((node) => node.selected).map((node) => node.id);
        for (const member of members) requireObject(graph, member);
        const after = applyGraphChange(run, (current) => {
          const selected = setSelection(current, members, []);
          const grouped = { ...selected, nodes: groupSelection(selected.nodes, { ...args.at }, frameId) };
          return updateFrameData(grouped, frameId, lookPatch(args));
        });
        return requireFrame(after, frameId);
      },
    ),
  ],
  [
    'group.update',
    defineCommand('编辑分组名称、颜色和不透明度', z.strictObject({ ...lookShape, id }), (run, args) => {
      requireFrame(requireActiveCanvas(run).graph, args.id);
      return requireFrame(
        applyGraphChange(run, (graph) => updateFrameData(graph, args.id, lookPatch(args))),
        args.id,
      );
    }),
  ],
  [
    'group.resize',
    defineCommand(
      '调整展开分组的宽高，保留成员需要的空间',
      z.strictObject({ id, width: z.number().min(200), height: z.number().min(76) }),
      (run, args) => {
        const frame = requireFrame(requireActiveCanvas(run).graph, args.id);
        requireCondition(!frame.data.collapsed, '请先展开分组。');
        const after = applyGraphChange(run, (graph) => {
          const nodes = graph.nodes.map((node) =>
            node.id === args.id && node.type === 'frame'
              ? { ...node, width: args.width, height: args.height, data: { ...node.data, manualSize: true } }
              : node,
          );
          return { ...graph, nodes: fitFrames(nodes) };
        });
        return requireFrame(after, args.id);
      },
    ),
  ],
  [
    'group.member',
    defineCommand(
      '将节点或分组加入目标组，groupId 为 null 时移出直接父组',
      z.strictObject({ id, groupId: id.nullable() }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        const node = requireObject(graph, args.id);
        const target = args.groupId ?? node.parentId;
        if (target === undefined || args.groupId === node.parentId) return node;
        requireFrame(graph, target);
        const into = args.groupId !== null;
        const after = applyGraphChange(run, (current) => {
          const nodes = moveNodeToFrame(current.nodes, target, args.id, into);
          requireCondition(nodes !== current.nodes, '分组不能包含自身，也不能循环嵌套。');
          return { ...current, nodes };
        });
        return requireObject(after, args.id);
      },
    ),
  ],
  [
    'group.dissolve',
    defineCommand('解散指定分组，保留其成员和坐标', z.strictObject({ id }), (run, args) => {
      requireFrame(requireActiveCanvas(run).graph, args.id);
      applyGraphChange(run, (graph) => deleteNodes(graph, [args.id]));
      return args.id;
    }),
  ],
  [
    'group.pack',
    defineCommand(
      '把选区或指定对象打包为节点，自动生成内页和边界接口',
      z.strictObject({ id: id.optional(), members: idList.optional() }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        const packedId = args.id ?? createId('node');
        requireNewId(graph, packedId);
        for (const member of args.members ?? []) requireObject(graph, member);
        const selected = args.members ? setSelection(graph, args.members, []) : graph;
        requireCondition(selectedTaskNodes(selected.nodes).length >= 2, '打包需要至少两个节点。');
        const after = applyGraphChange(run, (current) =>
          packSelection(args.members ? setSelection(current, args.members, []) : current, packedId),
        );
        const packed = after.nodes.find((node): node is TaskNode => node.id === packedId && node.type === 'task')!;
        return { id: packedId, inputs: packed.data.inputs, outputs: packed.data.outputs };
      },
    ),
  ],
];
