// Task nodes on the active canvas: creating, editing, tables, deleting,
// collapsing, moving and aligning.
import { z } from 'zod';
import { alignSelection, ALIGN_EDGES } from '../../editing/aligning';
import { deleteNodes } from '../../editing/deleting';
import { toggleCollapsed } from '../../editing/grouping';
import { moveNodes } from '../../editing/moving';
import { updateTaskData, type TaskDataPatch } from '../../editing/nodeData';
import { selectedTaskNodes, setSelection } from '../../editing/selection';
import { canvasPositions } from '../../editing/view';
import { DEFAULT_CUSTOM_NODE, instantiateDefinition, setInEqualsOut } from '../../model/factories';
import { createId } from '../../model/ids';
import { imageReferenceSchema } from '../../model/links';
import { supportsInEqualsOut } from '../../model/readGraphUtils';
import { MIN_COMMENT_SIZE, MIN_IMAGE_HEIGHT, MIN_IMAGE_WIDTH, NODE_KINDS, type Graph, type NodeDefinition, type TaskNode } from '../../model/records';
import { systemDefinitions } from '../../model/systemDefinitions';
import { createTable, MIN_TABLE_SIZE, setTableCell, TABLE_LIMIT, tableModelSchema, type TableModel } from '../../model/table';
import { defineOperation, id, idList, lookShape, point, type AutomationOperation } from '../args';
import { AutomationError, requireCondition } from '../errors';
import { requireObject, requireTaskNode } from '../lookups';
import { applyGraphChange, requireActiveCanvas, type PlanRun } from '../session';

const ONLY_COMMENT_MESSAGE = '仅 Comment 可设置说明正文和尺寸。';
const ONLY_IMAGE_MESSAGE = '图片设置只能用于图片节点。';
const ONLY_TABLE_MESSAGE = '表格设置只能用于表格节点。';
const NO_IN_EQUALS_OUT_MESSAGE = '此节点不支持 in=out。';
const NO_TABLE_MESSAGE = '该节点不包含表格。';

const size = (width: number, height: number) => z.strictObject({ width: z.number().min(width), height: z.number().min(height) });
const commentSize = size(MIN_COMMENT_SIZE.width, MIN_COMMENT_SIZE.height);
const imageSize = size(MIN_IMAGE_WIDTH, MIN_IMAGE_HEIGHT);
const tableSize = size(MIN_TABLE_SIZE.width, MIN_TABLE_SIZE.height);
const tablePatch = tableModelSchema.partial();

/** The settings `node.create` and `node.update` share. */
const settingsShape = {
  ...lookShape,
  inEqualsOut: z.boolean().optional(),
  hidePortNames: z.boolean().optional(),
  note: z.string().optional(),
  commentSize: commentSize.optional(),
  imageSize: imageSize.optional(),
  table: tablePatch.optional(),
  tableSize: tableSize.optional(),
};

const createSchema = z.strictObject({
  ...settingsShape,
  id: id.optional(),
  kind: z.enum(NODE_KINDS).optional(),
  templateId: id.optional(),
  library: z.enum(['builtin', 'project']).default('builtin'),
  at: point.default({ x: 0, y: 0 }),
  image: imageReferenceSchema.optional(),
});

const updateSchema = z.strictObject({ ...settingsShape, id, image: imageReferenceSchema.nullable().optional() });

type Settings = Partial<z.output<typeof updateSchema>>;

const SETTING_KEYS = ['title', 'color', 'opacity', 'note', 'commentSize', 'imageSize', 'hidePortNames', 'tableSize'] as const;

/** The checks both operations make of settings that only some kinds take. */
function checkSettingsFit(settings: Settings, fits: { inEqualsOut: boolean; comment: boolean; image: boolean; table: boolean }): void {
  requireCondition(settings.inEqualsOut === undefined || fits.inEqualsOut, NO_IN_EQUALS_OUT_MESSAGE);
  requireCondition((settings.note === undefined && settings.commentSize === undefined) || fits.comment, ONLY_COMMENT_MESSAGE);
  requireCondition((settings.image === undefined && settings.imageSize === undefined) || fits.image, ONLY_IMAGE_MESSAGE);
  requireCondition((settings.table === undefined && settings.tableSize === undefined) || fits.table, ONLY_TABLE_MESSAGE);
}

function builtinDefinitions(run: PlanRun): readonly NodeDefinition[] {
  return run.state.builtins ?? systemDefinitions.map((entry) => entry.definition);
}

/** The definition a new node is made from. */
function sourceDefinition(run: PlanRun, args: z.output<typeof createSchema>): NodeDefinition {
  if (args.templateId !== undefined) {
    const pool: readonly (NodeDefinition & { id?: string })[] = args.library === 'project' ? run.state.project.templates : builtinDefinitions(run);
    const found = pool.find((definition) => definition.id === args.templateId);
    if (!found) throw new AutomationError('NOT_FOUND', `找不到模板 ${args.templateId}`);
    return found;
  }
  if (args.kind !== undefined && args.kind !== 'io') {
    const kind = args.kind;
    const entry =
      systemDefinitions.find(({ definition }) => definition.id === kind && definition.kind === kind) ??
      systemDefinitions.find(({ definition }) => definition.kind === kind);
    if (!entry) throw new AutomationError('NOT_FOUND', '缺少基础节点模板。');
    return entry.definition;
  }
  return DEFAULT_CUSTOM_NODE;
}

function mergedTable(current: TableModel | undefined, patch: Partial<TableModel>): TableModel {
  return createTable({ ...current, ...patch });
}

function nodeIn(graph: Graph, nodeId: string): TaskNode {
  return graph.nodes.find((node) => node.id === nodeId) as TaskNode;
}

function createNode(run: PlanRun, args: z.output<typeof createSchema>): TaskNode {
  requireCondition(args.kind === undefined || args.templateId === undefined, 'kind 和 templateId 只能指定一个。');
  const { graph } = requireActiveCanvas(run);
  const nodeId = args.id ?? createId('node');
  requireCondition(!graph.nodes.some((node) => node.id === nodeId), `对象 ID 已存在 ${nodeId}`);
  let definition = sourceDefinition(run, args);
  checkSettingsFit(args, {
    inEqualsOut: supportsInEqualsOut(definition),
    comment: definition.kind === 'comment',
    image: definition.kind === 'image',
    table: definition.kind === 'table',
  });
  if (args.inEqualsOut !== undefined) definition = setInEqualsOut(definition, args.inEqualsOut);
  const overrides: Partial<NodeDefinition> = {};
  for (const key of SETTING_KEYS) if (args[key] !== undefined) Object.assign(overrides, { [key]: args[key] });
  if (args.image !== undefined) overrides.image = args.image;
  if (args.table !== undefined) overrides.table = mergedTable(definition.table, args.table);
  const made = instantiateDefinition({ ...definition, ...overrides }, { ...args.at });
  const node: TaskNode = { ...made, id: nodeId };
  if (args.library === 'project' && args.templateId !== undefined) node.data = { ...node.data, templateId: args.templateId };
  const after = applyGraphChange(run, (current) => setSelection({ ...current, nodes: [...current.nodes, node] }, [nodeId], []));
  return nodeIn(after, nodeId);
}

function updateNode(run: PlanRun, args: z.output<typeof updateSchema>): TaskNode {
  const { graph } = requireActiveCanvas(run);
  const node = requireTaskNode(graph, args.id);
  const { data } = node;
  checkSettingsFit(args, {
    inEqualsOut: supportsInEqualsOut(data),
    comment: data.kind === 'comment',
    image: data.kind === 'image',
    table: data.table !== undefined,
  });
  const patch: TaskDataPatch = {};
  for (const key of SETTING_KEYS) if (args[key] !== undefined) Object.assign(patch, { [key]: args[key] });
  if (args.inEqualsOut !== undefined) patch.inEqualsOut = args.inEqualsOut;
  if (args.image) patch.image = args.image;
  if (args.table !== undefined) patch.table = mergedTable(data.table, args.table);
  const after = applyGraphChange(run, (current) => {
    const updated = updateTaskData(current, args.id, patch);
    if (args.image !== null) return updated;
    // null clears the image.
    return {
      ...updated,
      nodes: updated.nodes.map((item) => {
        if (item.id !== args.id || item.type !== 'task') return item;
        const { image: _cleared, ...rest } = item.data;
        return { ...item, data: rest };
      }),
    };
  });
  return nodeIn(after, args.id);
}

export const NODE_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  [
    'node.create',
    defineOperation('新建普通节点、Comment、图片节点、表格节点、Dot 或模板实例。inEqualsOut 同步普通节点的输入输出', createSchema, createNode),
  ],
  ['node.update', defineOperation('编辑节点名称、外观、in=out、说明、图片或表格设置。image 为 null 时清除图片', updateSchema, updateNode)],
  [
    'table.cell',
    defineOperation(
      '填写表格单元格，行列序号从 1 开始',
      z.strictObject({
        id,
        row: z.number().int().min(1).max(TABLE_LIMIT),
        column: z.number().int().min(1).max(TABLE_LIMIT),
        value: z.string(),
      }),
      (run, args) => {
        const node = requireTaskNode(requireActiveCanvas(run).graph, args.id);
        const table = node.data.table;
        if (!table) throw new AutomationError('NOT_FOUND', NO_TABLE_MESSAGE);
        requireCondition(args.row <= table.rows && args.column <= table.columns, '单元格超出了当前表格范围。');
        const next = setTableCell(table, args.row - 1, args.column - 1, args.value);
        applyGraphChange(run, (graph) => updateTaskData(graph, args.id, { table: next }));
        return { id: args.id, row: args.row, column: args.column, value: args.value };
      },
    ),
  ],
  [
    'table.resize',
    defineOperation(
      '设置表格节点的外框宽度和高度，保留行高与列宽',
      z.strictObject({ id, width: z.number().positive(), height: z.number().positive() }),
      (run, args) => {
        const node = requireTaskNode(requireActiveCanvas(run).graph, args.id);
        requireCondition(node.data.table, NO_TABLE_MESSAGE);
        // Too small values are raised, not refused.
        const set = { width: Math.max(args.width, MIN_TABLE_SIZE.width), height: Math.max(args.height, MIN_TABLE_SIZE.height) };
        applyGraphChange(run, (graph) => updateTaskData(graph, args.id, { tableSize: set }));
        return set;
      },
    ),
  ],
  [
    'node.delete',
    defineOperation('删除节点和关联连线', z.strictObject({ ids: idList }), (run, args) => {
      const { graph } = requireActiveCanvas(run);
      for (const nodeId of args.ids) {
        const node = requireTaskNode(graph, nodeId);
        requireCondition(!node.data.boundary, `不能删除打包接口节点 ${nodeId}`);
      }
      applyGraphChange(run, (current) => deleteNodes(current, args.ids));
      return args.ids;
    }),
  ],
  [
    'object.collapse',
    defineOperation('折叠或展开节点、分组', z.strictObject({ id, collapsed: z.boolean() }), (run, args) => {
      requireObject(requireActiveCanvas(run).graph, args.id);
      applyGraphChange(run, (graph) => toggleCollapsed(graph, args.id, args.collapsed));
      return { id: args.id, collapsed: args.collapsed };
    }),
  ],
  [
    'object.move',
    defineOperation(
      '将单个对象移动到绝对画布坐标，transfer 等同于按住 Alt 放置',
      z.strictObject({ id, to: point, transfer: z.boolean().default(false) }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        requireObject(graph, args.id);
        const at = canvasPositions(graph.nodes).get(args.id)!;
        const delta = { x: args.to.x - at.x, y: args.to.y - at.y };
        const after = applyGraphChange(run, (current) => moveNodes(current, [args.id], delta, args.transfer));
        return requireObject(after, args.id);
      },
    ),
  ],
  [
    'object.nudge',
    defineOperation(
      '按增量移动选区或给定对象，支持 Alt 归属判定',
      z.strictObject({ ids: idList.optional(), delta: point, transfer: z.boolean().default(false) }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        const ids = args.ids ?? graph.nodes.filter((node) => node.selected).map((node) => node.id);
        requireCondition(ids.length > 0, '没有选中可移动的对象。');
        for (const nodeId of ids) requireObject(graph, nodeId);
        applyGraphChange(run, (current) => moveNodes(current, ids, args.delta, args.transfer));
        return ids;
      },
    ),
  ],
  [
    'object.align',
    defineOperation(
      '将选区或给定的至少两个节点对齐到指定边缘',
      z.strictObject({ ids: idList.optional(), edge: z.enum(ALIGN_EDGES as ['left', 'right', 'top', 'bottom']) }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        const ids = args.ids ? [...new Set(args.ids)] : selectedTaskNodes(graph.nodes).map((node) => node.id);
        requireCondition(ids.length >= 2, '对齐需要至少两个节点。');
        for (const nodeId of ids) requireTaskNode(graph, nodeId);
        applyGraphChange(run, (current) => alignSelection(setSelection(current, ids, []), args.edge));
        return ids;
      },
    ),
  ],
];
