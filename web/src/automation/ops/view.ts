// The view: tools and panels, and the active canvas's viewport.
import { z } from 'zod';
import { fitView } from '../../editing/view';
import type { ViewState } from '../editorState';
import { arrow, defineOperation, sizeShape, zoom, type AutomationOperation } from '../args';
import { currentViewport, DEFAULT_VIEWPORT, requireActiveCanvas, setActiveViewport } from '../session';

export const VIEW_OPERATIONS: readonly (readonly [string, AutomationOperation])[] = [
  [
    'view.set',
    defineOperation(
      '设置工具、新连线箭头、画布全屏、侧栏和快捷键帮助',
      z.strictObject({
        tool: z.enum(['pointer', 'hand']).optional(),
        focus: z.boolean().optional(),
        panel: z.enum(['library', 'inspector']).nullable().optional(),
        inspectorVisible: z.boolean().optional(),
        help: z.boolean().optional(),
        wireArrow: arrow.optional(),
      }),
      (run, args) => {
        const view: ViewState = { ...run.state.view };
        for (const [key, value] of Object.entries(args)) if (value !== undefined) Object.assign(view, { [key]: value });
        if (args.panel === 'inspector' && args.inspectorVisible === undefined) view.inspectorVisible = true;
        run.state = { ...run.state, view };
        return view;
      },
    ),
  ],
  [
    'view.viewport',
    defineOperation('设置画布的屏幕平移和绝对缩放', z.strictObject({ x: z.number(), y: z.number(), zoom }), (run, args) =>
      setActiveViewport(run, args),
    ),
  ],
  [
    'view.pan',
    defineOperation('按屏幕像素平移视图', z.strictObject({ x: z.number(), y: z.number() }), (run, args) => {
      const view = currentViewport(requireActiveCanvas(run).graph);
      return setActiveViewport(run, { x: view.x + args.x, y: view.y + args.y, zoom: view.zoom });
    }),
  ],
  [
    'view.zoom',
    defineOperation('以视图中心为锚点设定缩放比例，1 为 100%', z.strictObject({ zoom, ...sizeShape }), (run, args) => {
      const view = currentViewport(requireActiveCanvas(run).graph);
      const cx = (args.width ?? run.size.width) / 2;
      const cy = (args.height ?? run.size.height) / 2;
      // The canvas point under the view centre stays there.
      const k = args.zoom / view.zoom;
      return setActiveViewport(run, { x: cx - (cx - view.x) * k, y: cy - (cy - view.y) * k, zoom: args.zoom });
    }),
  ],
  [
    'view.fit',
    defineOperation(
      '居中并缩放画布，selection 为 true 时聚焦选中对象',
      z.strictObject({ ...sizeShape, selection: z.boolean().optional() }),
      (run, args) => {
        const { graph } = requireActiveCanvas(run);
        const size = { width: args.width ?? run.size.width, height: args.height ?? run.size.height };
        const fitted = fitView(graph, size, args.selection === true);
        if (args.selection && !fitted) return currentViewport(graph);
        return setActiveViewport(run, fitted ?? DEFAULT_VIEWPORT);
      },
    ),
  ],
];
