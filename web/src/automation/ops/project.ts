// Operations on the project as a whole and on its history.
import { z } from 'zod';
import { graphAt } from '../../editing/locations';
import { createEmptyProject } from '../../model/factories';
import { parseProject } from '../../model/read';
import { normalizeProject } from '../../model/write';
import { defineOperation, nameText, NO_ARGUMENTS, type AutomationOperation } from '../args';
import { applyProjectChange, historyFlags, replacePlanProject, stepPlanHistory } from '../session';
import { resolveLoadedTemplates } from '../templateConflicts';

export const PROJECT_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  [
    'project.status',
    defineOperation('查看项目、活动画布、选区和界面状态', NO_ARGUMENTS, (run) => {
      const { project, location, view, history, clipboard } = run.state;
      const graph = location ? graphAt(project, location) : undefined;
      return {
        name: project.name,
        location,
        view,
        history: historyFlags(history),
        clipboard: clipboard ? { mode: clipboard.cutIds ? 'cut' : 'copy', source: clipboard.source } : null,
        selection: {
          nodes: graph ? graph.nodes.filter((node) => node.selected).map((node) => node.id) : [],
          edges: graph ? graph.edges.filter((wire) => wire.selected).map((wire) => wire.id) : [],
        },
      };
    }),
  ],
  [
    'project.export',
    defineOperation('导出标准 .kelvaris 文档', NO_ARGUMENTS, (run) => parseProject(normalizeProject(run.state.project))),
  ],
  [
    'project.load',
    defineOperation(
      '以有效的 .kelvaris 文档替换当前项目',
      z.strictObject({ document: z.unknown(), templateConflicts: z.enum(['project', 'local']).optional() }),
      (run, args) => {
        const read = parseProject(args.document);
        const project = resolveLoadedTemplates(read, run.state.localTemplates, args.templateConflicts);
        return replacePlanProject(run, project);
      },
    ),
  ],
  [
    'project.new',
    defineOperation(
      '新建空项目，可保留当前节点库和色板',
      z.strictObject({ name: nameText.optional(), keepLibrary: z.boolean().default(true) }),
      (run, args) => {
        const current = run.state.project;
        const project = args.keepLibrary
          ? createEmptyProject([...current.templates], [...current.libraryGroups], [...current.customColors])
          : createEmptyProject();
        if (args.name !== undefined) project.name = args.name;
        return replacePlanProject(run, project);
      },
    ),
  ],
  [
    'project.rename',
    defineOperation('修改项目名称', z.strictObject({ name: nameText }), (run, args) => {
      // Recorded even when the name stays the same.
      applyProjectChange(run, { ...run.state.project, name: args.name });
      return args.name;
    }),
  ],
  ['history.undo', defineOperation('撤销上一次项目编辑', NO_ARGUMENTS, (run) => stepPlanHistory(run, 'undo'))],
  ['history.redo', defineOperation('重做已撤销的项目编辑', NO_ARGUMENTS, (run) => stepPlanHistory(run, 'redo'))],
];
