// The plan's clipboard: copy, cut, cancel and paste on the active canvas.
import { z } from 'zod';
import { copySelection, fragmentBounds, isPasteIntoCutNode, liveClipboardFragment, pasteFragment, pasteOffset } from '../../editing/clipboard';
import { graphAt, locationKey } from '../../editing/locations';
import type { Position } from '../../model/records';
import { defineCommand, NO_ARGUMENTS, point, type AutomationCommand } from '../args';
import { AutomationError, requireCondition } from '../errors';
import { applyProjectChange, currentViewport, requireActiveCanvas, type CommandSession } from '../session';

function copyOrCut(run: CommandSession, cut: boolean): string[] {
  const { location, graph } = requireActiveCanvas(run);
  const clipboard = copySelection(run.state.project, graph, location, cut);
  if (!clipboard) throw new AutomationError('EMPTY_SELECTION', '没有选中可复制的对象。');
  run.state = { ...run.state, clipboard };
  return clipboard.fragment.nodes.map((node) => node.id);
}

function paste(run: CommandSession, at: Position | undefined): string[] {
  const { location, graph } = requireActiveCanvas(run);
  const { clipboard, project } = run.state;
  if (!clipboard) throw new AutomationError('EMPTY_CLIPBOARD', '剪贴板为空。');
  requireCondition(!isPasteIntoCutNode(clipboard, location), '不能将节点剪切到它自己的内部画布。');
  const bounds = fragmentBounds(liveClipboardFragment(project, clipboard));
  const same = locationKey(location) === locationKey(clipboard.source);
  let offset: Position;
  if (at) {
    offset = { x: at.x - bounds.x, y: at.y - bounds.y };
  } else {
    const view = currentViewport(graph);
    const { width, height } = run.size;
    const base = same
      ? { x: bounds.x, y: bounds.y }
      : { x: (width / 2 - view.x) / view.zoom - bounds.width / 2, y: (height / 2 - view.y) / view.zoom - bounds.height / 2 };
    offset = pasteOffset(bounds, base, same, clipboard.pasteCount);
  }
  applyProjectChange(run, pasteFragment(project, location, clipboard, offset));
  const { cutIds: _cut, ...kept } = clipboard;
  run.state = { ...run.state, clipboard: { ...kept, pasteCount: clipboard.pasteCount + 1 } };
  const after = graphAt(run.state.project, location)!;
  return after.nodes.filter((node) => node.selected).map((node) => node.id);
}

export const CLIPBOARD_COMMANDS: readonly (readonly [string, AutomationCommand])[] = [
  ['clipboard.copy', defineCommand('复制当前选区至命令会话剪贴板', NO_ARGUMENTS, (run) => copyOrCut(run, false))],
  ['clipboard.cut', defineCommand('标记剪切选区，粘贴时移动', NO_ARGUMENTS, (run) => copyOrCut(run, true))],
  [
    'clipboard.cancel',
    defineCommand('取消待粘贴的剪切', NO_ARGUMENTS, (run) => {
      if (run.state.clipboard?.cutIds) run.state = { ...run.state, clipboard: null };
      return null;
    }),
  ],
  [
    'clipboard.paste',
    defineCommand('粘贴到活动画布，at 可指定选区左上角的画布坐标', z.strictObject({ at: point.optional() }), (run, args) => paste(run, args.at)),
  ],
];
