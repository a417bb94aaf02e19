export { CanvasView } from './CanvasView';
export type { CanvasViewCallbacks, CanvasViewProps, DotDrop, WireConnection } from './types';
export type { DrawerPanel } from './CanvasToolbar';
export type { TaskUpdate } from './projection';
export {
  COMPACT_MINIMAP_SIZE,
  FIT_DURATION,
  FIT_VIEW_OPTIONS,
  MINIMAP_SIZE,
  ZOOM_DURATION,
  isTapSelect,
  type CanvasTool,
} from './options';
