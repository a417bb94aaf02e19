// Ports of task nodes on the active canvas.
import { z } from 'zod';
import { addPort, duplicatePortNameMessage, reorderPort, updatePort, type PortPatch } from '../../editing/ports';
import { createId } from '../../model/ids';
import { isPortNameTaken } from '../../model/readPorts';
import { PORT_TYPES } from '../../model/records';
import { defineOperation, direction, id, type AutomationOperation } from '../args';
import { requireCondition } from '../errors';
import { requirePort, requireTaskNode } from '../lookups';
import { applyGraphChange, requireActiveCanvas } from '../session';

const portType = z.enum(PORT_TYPES);
const portShape = { nodeId: id, direction, id };

export const PORT_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  [
    'port.add',
    defineOperation(
      '添加输入或输出端口。启用 in=out 时同步添加另一侧端口',
      z.strictObject({ nodeId: id, direction, id: id.optional(), name: z.string().optional(), type: portType.default('int') }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        const node = requireTaskNode(graph, args.nodeId);
        const { name } = args;
        requireCondition(name === undefined || !node.data[args.direction].some((port) => port.name === name), duplicatePortNameMessage(args.direction));
        const portId = args.id ?? createId('port');
        const before = run.state.project;
        const after = applyGraphChange(run, (current) => addPort(current, args.nodeId, args.direction, { id: portId, name, type: args.type }));
        requireCondition(run.state.project !== before, '此节点或端口方向不允许添加，或端口 ID 已存在。');
        return requirePort(after, args.nodeId, args.direction, portId);
      },
    ),
  ],
  [
    'port.update',
    defineOperation(
      '修改端口名称和数据类型，打包外部端口仅可改名',
      z.strictObject({ ...portShape, name: z.string().optional(), type: portType.optional() }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        requirePort(graph, args.nodeId, args.direction, args.id);
        const ports = requireTaskNode(graph, args.nodeId).data[args.direction];
        requireCondition(args.name === undefined || !isPortNameTaken(ports, args.name, args.id), duplicatePortNameMessage(args.direction));
        const patch: PortPatch = {};
        if (args.name !== undefined) patch.name = args.name;
        if (args.type !== undefined) patch.type = args.type;
        const before = run.state.project;
        const after = applyGraphChange(run, (current) => updatePort(current, args.nodeId, args.direction, args.id, patch));
        requireCondition(run.state.project !== before, '打包外部端口的类型请在内部接口节点上修改。');
        return requirePort(after, args.nodeId, args.direction, args.id);
      },
    ),
  ],
  [
    'port.remove',
    defineOperation('删除端口及关联连线，打包外部端口从内部接口删除', z.strictObject(portShape), (run, args) => {
      requirePort(requireActiveCanvas(run).graph, args.nodeId, args.direction, args.id);
      const before = run.state.project;
      applyGraphChange(run, (current) => updatePort(current, args.nodeId, args.direction, args.id));
      requireCondition(run.state.project !== before, '打包外部端口请在内部接口节点上删除。');
      return args.id;
    }),
  ],
  [
    'port.reorder',
    defineOperation('按从零开始的下标调整端口顺序', z.strictObject({ ...portShape, index: z.number().int().min(0) }), (run, args) => {
      const { graph } = requireActiveCanvas(run);
      requirePort(graph, args.nodeId, args.direction, args.id);
      requireCondition(args.index < requireTaskNode(graph, args.nodeId).data[args.direction].length, '端口下标超出范围。');
      applyGraphChange(run, (current) => reorderPort(current, args.nodeId, args.direction, args.id, args.index));
      return args;
    }),
  ],
];
