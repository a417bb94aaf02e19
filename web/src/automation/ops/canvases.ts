// Canvases and their tabs: listing, opening, closing, creating, renaming and
// deleting the main canvas, further canvases and packed nodes' insides.
import { z } from 'zod';
import { addCanvas } from '../../editing/canvases';
import { canvasTabs, tabAfterClose, tabDeletion } from '../../editing/canvasTabs';
import { deleteLocation, graphAt, locationKey, renameLocation, type CanvasLocation } from '../../editing/locations';
import { createId } from '../../model/ids';
import { defineOperation, id, locationShape, nameText, NO_ARGUMENTS, toLocation, type AutomationOperation } from '../args';
import { AutomationError, requireCondition } from '../errors';
import { applyProjectChange, hasOpenProject, listCanvasTabs, openCanvasLocation, requireActiveCanvas, type PlanRun } from '../session';

const optionalLocation = z.strictObject({ canvasId: id.optional(), path: z.array(id).optional() });

/** The named tab, or the active canvas when neither `canvasId` nor `path` is given. */
function targetLocation(run: PlanRun, args: z.output<typeof optionalLocation>): CanvasLocation {
  if (args.canvasId === undefined && args.path === undefined) return requireActiveCanvas(run).location;
  return toLocation({ canvasId: args.canvasId, path: args.path ?? [] });
}

/** Leaving the active canvas closes the side panel; full screen needs a canvas to stay. */
function moveActive(run: PlanRun, location: CanvasLocation | null): void {
  const { view } = run.state;
  run.state = { ...run.state, location, view: { ...view, panel: null, focus: view.focus && location !== null } };
}

function tabSet(run: PlanRun) {
  const { project, subgraphTabs, closedTabs } = run.state;
  return canvasTabs(project, hasOpenProject(run.state), subgraphTabs, closedTabs);
}

export const CANVAS_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  ['canvas.list', defineOperation('列出主画布、独立画布和内页标签', NO_ARGUMENTS, (run) => listCanvasTabs(run.state))],
  [
    'canvas.open',
    defineOperation('切换或重新打开画布，path 为从外到内的打包节点 ID', z.strictObject(locationShape), (run, args) =>
      openCanvasLocation(run, toLocation(args)),
    ),
  ],
  [
    'canvas.close',
    defineOperation('关闭当前标签，或用 canvasId 和 path 指定标签', optionalLocation, (run, args) => {
      const target = targetLocation(run, args);
      const key = locationKey(target);
      const open = tabSet(run).open;
      requireCondition(
        open.some((tab) => locationKey(tab.location) === key),
        '标签没有打开。',
        'NOT_FOUND',
      );
      const { location } = run.state;
      run.state = { ...run.state, closedTabs: new Set(run.state.closedTabs).add(key) };
      if (location && locationKey(location) === key) moveActive(run, tabAfterClose(target, open));
      return { location: run.state.location };
    }),
  ],
  [
    'canvas.create',
    defineOperation(
      '新建独立画布并切换到它',
      z.strictObject({ id: id.optional(), title: nameText.optional() }),
      (run, args) => {
        const canvasId = args.id ?? createId('canvas');
        requireCondition(!run.state.project.canvases.some((canvas) => canvas.id === canvasId), `画布 ID 已存在 ${canvasId}`);
        applyProjectChange(run, addCanvas(run.state.project, canvasId, args.title));
        return openCanvasLocation(run, { canvasId, path: [] });
      },
    ),
  ],
  [
    'canvas.rename',
    defineOperation(
      '修改主画布、独立画布或打包内页名称',
      z.strictObject({ ...locationShape, id: id.optional(), title: nameText }),
      (run, args) => {
        const location = toLocation({ canvasId: args.canvasId ?? args.id, path: args.path });
        requireCondition(graphAt(run.state.project, location), '找不到要重命名的画布。', 'NOT_FOUND');
        applyProjectChange(run, renameLocation(run.state.project, location, args.title));
        return args;
      },
    ),
  ],
  [
    'canvas.delete',
    defineOperation('删除画布及其内容，省略位置时删除当前画布', optionalLocation, (run, args) => {
      const target = targetLocation(run, args);
      if (!graphAt(run.state.project, target)) throw new AutomationError('NOT_FOUND', '找不到要删除的画布。');
      const { location, subgraphTabs, closedTabs } = run.state;
      const plan = tabDeletion(tabSet(run), subgraphTabs, closedTabs, location, target);
      run.state = { ...run.state, subgraphTabs: plan.subgraphTabs, closedTabs: plan.closedTabs };
      if (plan.select !== undefined) moveActive(run, plan.select);
      applyProjectChange(run, deleteLocation(run.state.project, target));
      return { location: run.state.location };
    }),
  ],
];
