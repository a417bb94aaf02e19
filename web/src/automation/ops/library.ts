// The project's own library: its templates (presets) and their groups, and
// its palette. The node library on disk or in the cloud is not touched here.
import { z } from 'zod';
import { templateFromNode, updateTaskData } from '../../editing/nodeData';
import { updateGraphAt } from '../../editing/locations';
import { addCustomColor, removeCustomColor } from '../../editing/palette';
import { DUPLICATE_NODE_NAME_MESSAGE, isBuiltinFolderPath, isReservedNodeTitle, isSystemNodeId } from '../../model/builtins';
import { DEFAULT_CUSTOM_NODE } from '../../model/factories';
import { createId } from '../../model/ids';
import { systemDefinitions } from '../../model/systemDefinitions';
import type { LibraryGroup, NodeDefinition, ProjectDocument, Template } from '../../model/records';
import { removeTemplates } from '../../model/write';
import { color, defineOperation, id, nameText, NO_ARGUMENTS, type AutomationOperation } from '../args';
import { AutomationError, requireCondition } from '../errors';
import { READ_ONLY_GROUP_MESSAGE, requireEditableLibraryGroup, requireTaskNode } from '../lookups';
import { applyProjectChange, requireActiveCanvas, type PlanRun } from '../session';

const MISSING_TEMPLATE_MESSAGE = '找不到项目模板。';

function builtins(run: PlanRun): readonly NodeDefinition[] {
  return run.state.builtins ?? systemDefinitions.map((entry) => entry.definition);
}

/** The id, title and group checks a new project template passes. */
function checkNewTemplate(run: PlanRun, template: Template): void {
  const { project } = run.state;
  requireCondition(
    !isSystemNodeId(template.id) && !project.templates.some((existing) => existing.id === template.id),
    `模板 ID 已存在 ${template.id}`,
  );
  requireCondition(!isReservedNodeTitle(template.title, [...project.templates, ...builtins(run)]), DUPLICATE_NODE_NAME_MESSAGE);
  if (template.groupId !== undefined) requireEditableLibraryGroup(project, template.groupId);
}

function withTemplate(project: ProjectDocument, template: Template): ProjectDocument {
  return { ...project, templates: [...project.templates, template] };
}

function requireTemplate(project: ProjectDocument, templateId: string, systemMessage: string): Template {
  requireCondition(!isSystemNodeId(templateId), systemMessage);
  const template = project.templates.find((candidate) => candidate.id === templateId);
  if (!template) throw new AutomationError('NOT_FOUND', MISSING_TEMPLATE_MESSAGE);
  return template;
}

export const LIBRARY_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  [
    'library.list',
    defineOperation('查看基础节点、项目模板和节点库分组', NO_ARGUMENTS, (run) => ({
      builtins: builtins(run),
      templates: run.state.project.templates,
      groups: run.state.project.libraryGroups,
    })),
  ],
  [
    'library.group',
    defineOperation('创建节点库分组', z.strictObject({ id: id.optional(), title: nameText }), (run, args) => {
      const { project } = run.state;
      const group: LibraryGroup = { id: args.id ?? createId('library'), title: args.title };
      requireCondition(!isBuiltinFolderPath(group.title), READ_ONLY_GROUP_MESSAGE);
      requireCondition(!project.libraryGroups.some((existing) => existing.id === group.id), `节点库分组 ID 已存在 ${group.id}`);
      applyProjectChange(run, { ...project, libraryGroups: [...project.libraryGroups, group] });
      return group;
    }),
  ],
  [
    'library.create',
    defineOperation(
      '在节点库中创建普通节点模板',
      z.strictObject({ id: id.optional(), title: nameText, groupId: id.optional() }),
      (run, args) => {
        const template: Template = { ...DEFAULT_CUSTOM_NODE, title: args.title, id: args.id ?? createId('template') };
        if (args.groupId !== undefined) template.groupId = args.groupId;
        checkNewTemplate(run, template);
        applyProjectChange(run, withTemplate(run.state.project, template));
        return template;
      },
    ),
  ],
  [
    'library.save',
    defineOperation(
      '将当前画布的节点保存为项目模板',
      z.strictObject({ nodeId: id, id: id.optional(), groupId: id.optional() }),
      (run, args) => {
        const { location, graph } = requireActiveCanvas(run);
        const node = requireTaskNode(graph, args.nodeId);
        requireCondition(!node.data.boundary, '不能将打包接口保存为独立模板。');
        const template = templateFromNode(node, args.id);
        if (args.groupId !== undefined) template.groupId = args.groupId;
        checkNewTemplate(run, template);
        // One step: the node refers to the template it became.
        const linked = updateGraphAt(run.state.project, location, (current) => updateTaskData(current, node.id, { templateId: template.id }));
        applyProjectChange(run, withTemplate(linked, template));
        return template;
      },
    ),
  ],
  [
    'library.move',
    defineOperation('移动项目模板，groupId 为 null 时移到未分组', z.strictObject({ id, groupId: id.nullable() }), (run, args) => {
      const { project } = run.state;
      requireTemplate(project, args.id, READ_ONLY_GROUP_MESSAGE);
      if (args.groupId !== null) requireEditableLibraryGroup(project, args.groupId);
      const templates = project.templates.map((template) => {
        if (template.id !== args.id) return template;
        const { groupId: _old, ...rest } = template;
        return args.groupId === null ? rest : { ...rest, groupId: args.groupId };
      });
      applyProjectChange(run, { ...project, templates });
      return args;
    }),
  ],
  [
    'library.remove',
    defineOperation('删除项目模板，保留画布上的节点实例', z.strictObject({ id }), (run, args) => {
      requireTemplate(run.state.project, args.id, '系统节点无法删除。');
      applyProjectChange(run, removeTemplates(run.state.project, [args.id]));
      return args.id;
    }),
  ],
  [
    'library.view',
    defineOperation(
      '设置节点库搜索词和折叠目录',
      z.strictObject({ query: z.string().optional(), folded: z.array(z.string()).optional() }),
      (run, args) => {
        const current = run.state.view.library;
        const library = { query: args.query ?? current.query, folded: args.folded ?? [...current.folded] };
        run.state = { ...run.state, view: { ...run.state.view, library } };
        return library;
      },
    ),
  ],
  [
    'palette.add',
    defineOperation('将十六进制颜色添加到项目色板', z.strictObject({ color }), (run, args) => {
      applyProjectChange(run, addCustomColor(run.state.project, args.color));
      return run.state.project.customColors;
    }),
  ],
  [
    'palette.remove',
    defineOperation('从项目色板移除自定义色值', z.strictObject({ color }), (run, args) => {
      applyProjectChange(run, removeCustomColor(run.state.project, args.color));
      return run.state.project.customColors;
    }),
  ],
];
